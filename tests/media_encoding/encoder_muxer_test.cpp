// An encode handed to a muxer of our own: no file is opened, the muxer sees every packet in
// its time base with the coded-picture records of the video, and its failures fail the encode.
#include "media/encoding/encoder_muxer.h"

#include <gtest/gtest.h>

#include "tests/common/scratch_folder.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor {
namespace encoder_muxer_test {

// Records what the encoder hands over and refuses a packet or the finish on request. The counters
// are never reset, so each case needs an instance of its own.
class ProbeMuxer : public IEncoderMuxer {
public:
    bool open(AVFormatContext& context, std::span<const AVCodecContext* const> encoders) override {
        opened = true;
        streams = int(context.nb_streams);
        encoder_contexts = int(encoders.size());
        video_encoded = !encoders.empty() && encoders[0] != nullptr;
        no_file = context.pb == nullptr;
        // The muxer chooses the time base while it is opened: ticks of 1/90000 s, in which a
        // picture at 25 per second lasts 3600.
        for (unsigned i = 0; i < context.nb_streams; ++i)
            context.streams[i]->time_base = {1, 90000};
        return true;
    }
    bool write_packet(const AVPacket& packet, const TCodedFrameInfo* frame) override {
        ++packets;
        // Stream 0 is the video because the test lists it first. Audio packets count in packets
        // alone, and the null check keeps a packet without a picture record from being
        // dereferenced.
        if (packet.stream_index == 0 && frame) {
            ++described;
            intra += frame->picture_type == 1 ? 1 : 0;
            keys += frame->key_frame ? 1 : 0;
        }
        // The count already includes this packet, so with fail_after = 5 the packets 1 to 5 are
        // taken and the sixth is refused. A negative value refuses none.
        return fail_after < 0 || packets <= fail_after;
    }
    bool finish() override {
        finished = true;
        return !fail_finish;
    }
    bool opened = false, no_file = false, video_encoded = false, finished = false;
    bool fail_finish = false;
    int fail_after = -1;
    int streams = 0, encoder_contexts = 0, packets = 0, described = 0, intra = 0, keys = 0;
};

// Each case differs in what the muxer refuses, and either refusal has to come out of encode() as
// an encoding failure, not as a failure to initialise.
TEST(EncoderMuxer, TheMuxerTakesEveryPacketAndDecidesTheOutcome) {
    const struct {
        const char* name;
        int fail_after;
        bool fail_finish;
        EEncodeResult expected;
    } cases[] = {
        {"success", -1, false, ENCRES_SUCCESS},
        {"a packet refused", 5, false, ENCRES_ENCODINGFAILURE},
        {"finish refused", -1, true, ENCRES_ENCODINGFAILURE},
    };
    for (const auto& c : cases) {
        test::ScratchFolder folder;
        const auto output = folder / "VTS_01_1.VOB";
        auto encoder = test::MakeEncoder(
            test::EncodeSources().movie, output,
            {{"mpeg2video", {"g=12"}, AVMEDIA_TYPE_VIDEO}, {"ac3", {}, AVMEDIA_TYPE_AUDIO}});
        encoder->set_output_format(av_guess_format("dvd", nullptr, nullptr));
        auto muxer = std::make_shared<ProbeMuxer>();
        muxer->fail_after = c.fail_after;
        muxer->fail_finish = c.fail_finish;
        encoder->set_muxer(muxer);
        EXPECT_EQ(encoder->encode(), c.expected) << c.name;
        EXPECT_TRUE(muxer->opened) << c.name;
        EXPECT_TRUE(muxer->no_file) << c.name;
        EXPECT_EQ(muxer->streams, 2) << c.name;
        EXPECT_EQ(muxer->encoder_contexts, 2) << c.name;
        EXPECT_TRUE(muxer->video_encoded) << c.name;
        EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
        // A refused packet ends the run early, so finish and the picture counts are checked for
        // the successful case alone.
        if (c.expected != ENCRES_SUCCESS) continue;
        EXPECT_TRUE(muxer->finished);
        // The movie has 2 s at 25 pictures per second, so about 50 records are due.
        EXPECT_GT(muxer->described, 40) << "2 s of pictures, each described";
        // With g=12, 50 pictures begin groups at 0, 12, 24, 36 and 48, which makes five; the bound
        // leaves room for one less.
        EXPECT_GE(muxer->intra, 4) << "I pictures of GOPs of 12";
        EXPECT_EQ(muxer->keys, muxer->intra);
    }
}

} // namespace encoder_muxer_test
} // namespace pelvor
