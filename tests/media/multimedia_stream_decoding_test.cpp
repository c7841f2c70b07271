// Decoding through a stream compared with ffmpeg and ffprobe: every picture and every block
// of samples a stream hands out, and the stream's description.
#include <gtest/gtest.h>

#include <sstream>

#include "media/audio/speaker_layouts.h"
#include "tests/media/codec_fixtures.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace multimedia_stream_decoding_test {

namespace fs = std::filesystem;
using test::CodecFiles;
using test::Fixtures;

// Puts a path in single quotes so that spaces in it do not split the argument of the peer command.
// The path must hold no single quote itself, since none is escaped here.
std::string Quoted(const fs::path& file) {
    return "'" + file.string() + "'";
}

TEST(MultimediaStreamDecoding, VideoFramesIncludingTheDrainedOnesMatchFfmpeg) {
    // H.264, MPEG-2 and MPEG-4 with B-frames: the last frames come out of the drain.
    for (const fs::path& file : {Fixtures().mkv, CodecFiles().mpeg2, CodecFiles().mpeg4}) {
        // One hash for each callback, in the order the stream hands pictures out, so comparing the
        // two lists notices a missing, extra or misplaced picture as well as wrong pixels.
        std::vector<std::string> hashes;
        test::FeedFirst(file, AVMEDIA_TYPE_VIDEO, [&](TMultimediaStream& stream) {
            hashes.push_back(test::PictureMd5(stream.lock_params().pict));
            stream.unlock_params();
        });
        // The rawvideo encoder stores decoded pixels as they are, so ffmpeg adds no loss of its
        // own before its hashes are taken.
        EXPECT_EQ(hashes, test::PeerHashes("-i " + Quoted(file) + " -map 0:v:0 -c:v rawvideo"))
            << file;
    }
}

TEST(MultimediaStreamDecoding, AudioFramesMatchFfmpeg) {
    for (const fs::path& file :
         {Fixtures().mp3, Fixtures().mp4, Fixtures().ogg, CodecFiles().flac24, CodecFiles().ac3}) {
        std::vector<std::string> hashes;
        // Kept outside the callback because the peer command is built after feeding and needs the
        // sample format that the blocks turned out to have.
        int sample_format = AV_SAMPLE_FMT_NONE;
        test::FeedFirst(file, AVMEDIA_TYPE_AUDIO, [&](TMultimediaStream& stream) {
            const TAudioSampleBase& samples = stream.lock_params().aud;
            sample_format = samples.sample_format;
            hashes.push_back(test::AudioMd5(samples));
            stream.unlock_params();
        });
        // Must come before the comparison: with nothing decoded, sample_format would still be
        // AV_SAMPLE_FMT_NONE and there would be no encoder to choose for ffmpeg.
        ASSERT_FALSE(hashes.empty()) << file;
        EXPECT_EQ(hashes, test::PeerHashes("-i " + Quoted(file) + " -map 0:a:0 -c:a " +
                                           test::PackedPcmEncoder(sample_format)))
            << file;
    }
}

// Compares sums rather than lists, so the result does not depend on how either side splits the
// samples into blocks.
TEST(MultimediaStreamDecoding, AudioSampleTotalsMatchFfprobe) {
    for (const fs::path& file :
         {Fixtures().flac, Fixtures().ogg, Fixtures().mp3, Fixtures().raw_ac3, Fixtures().mp4}) {
        std::int64_t samples = 0;
        test::FeedFirst(file, AVMEDIA_TYPE_AUDIO, [&](TMultimediaStream& stream) {
            // ffprobe's nb_samples counts the samples of one channel, so sample_count() has to do
            // the same: a stereo block of 1152 samples adds 1152 here, not 2304.
            samples += stream.lock_params().aud.sample_count();
            stream.unlock_params();
        });
        // With nw=1 and nk=1 ffprobe prints bare numbers, one to a line, without section marks or
        // key names, which is what the extraction loop below can read.
        std::istringstream counts(test::PeerOutput(
            "ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples -of "
            "default=nw=1:nk=1 " +
            Quoted(file)));
        std::int64_t expected = 0;
        for (std::int64_t n; counts >> n;)
            expected += n;
        EXPECT_EQ(samples, expected) << file;
    }
}

// The stream of a file, described before anything is decoded.
template <typename Check>
void WithFirstStream(const fs::path& file, AVMediaType type, Check check) {
    // Declared before the stream so that it is destroyed after it: the stream is built on
    // demuxed.st and must not outlive its owner.
    const test::DemuxedStream demuxed = test::OpenFirstStream(file, type);
    if (!demuxed.st) return;
    TMultimediaStream stream(demuxed.st);
    // The check runs while the record is locked. A failing ASSERT inside it returns from the check
    // alone, so the unlock below is still reached.
    check(stream, stream.lock_params());
    stream.unlock_params();
}

// A bit rate as ffprobe prints it ("N/A" when the container has none) in bit/s.
std::int64_t PeerBitRate(const std::string& info) {
    const std::string text = test::InfoValue(info, "bit_rate");
    // Both ways of having no rate become 0, the value the tests then expect in the preview record.
    // Other text must begin with a number, as std::stoll throws if it does not.
    return text.empty() || text == "N/A" ? 0 : std::stoll(text);
}

TEST(MultimediaStreamDescription, VideoAgreesWithFfprobe) {
    for (const fs::path& file :
         {Fixtures().mkv, Fixtures().ts, CodecFiles().mpeg2, CodecFiles().mpeg4}) {
        const std::string info = test::PeerStreamInfo(file, "v:0");
        WithFirstStream(
            file, AVMEDIA_TYPE_VIDEO, [&](TMultimediaStream& stream, const TPreviewParam& pp) {
                const std::string size =
                    test::InfoValue(info, "width") + "x" + test::InfoValue(info, "height");
                const std::string number = test::InfoValue(info, "index");
                // rfind with position 0 can match only at the very start, so this asks whether the
                // description begins with the expected text and leaves open what follows the pixel
                // format. ffprobe counts streams from 0 and the description from 1: index 0 is
                // shown as "#1".
                EXPECT_EQ(stream.desc().rfind("#" + std::to_string(std::stoi(number) + 1) + " - " +
                                                  test::InfoValue(info, "codec_name") + " video, " +
                                                  size + ", " + test::InfoValue(info, "pix_fmt"),
                                              0),
                          0u)
                    << stream.desc();
                EXPECT_EQ(pp.bitrate, PeerBitRate(info)) << file;
            });
    }
}

TEST(MultimediaStreamDescription, AudioAgreesWithFfprobe) {
    for (const fs::path& file : {Fixtures().mp3, Fixtures().mp4, Fixtures().ogg, Fixtures().ts,
                                 CodecFiles().flac24, CodecFiles().ac3}) {
        const std::string info = test::PeerStreamInfo(file, "a:0");
        WithFirstStream(
            file, AVMEDIA_TYPE_AUDIO, [&](TMultimediaStream& stream, const TPreviewParam& pp) {
                EXPECT_EQ(pp.aud.sample_rate, std::stoi(test::InfoValue(info, "sample_rate")));
                EXPECT_EQ(pp.aud.channel_count, std::stoi(test::InfoValue(info, "channels")));
                AVChannelLayout layout{};
                // The record holds a channel mask, while ffprobe prints a layout name, so the mask
                // is turned into a layout and then into its name; a mask of 3 gives "stereo". An
                // empty mask is refused by the conversion and fails here.
                ASSERT_EQ(av_channel_layout_from_mask(&layout, pp.aud.channel_layout), 0) << file;
                char name[64];
                av_channel_layout_describe(&layout, name, sizeof name);
                EXPECT_EQ(name, test::InfoValue(info, "channel_layout")) << file;
                const std::int64_t bit_rate = PeerBitRate(info);
                EXPECT_EQ(pp.bitrate, bit_rate) << file;
                // Rates are cut to whole thousands by integer division: 44100 Hz reads "44 kHz"
                // and 192000 bit/s reads "192 kbps". The bit rate is left out when the container
                // tells none.
                std::string expected =
                    "#" + std::to_string(std::stoi(test::InfoValue(info, "index")) + 1) + " - " +
                    test::InfoValue(info, "codec_name") + " main audio, " +
                    std::to_string(pp.aud.sample_rate / 1000) + " kHz, " +
                    channel_layout_text(false, pp.aud.channel_layout);
                if (bit_rate > 0) expected += ", " + std::to_string(bit_rate / 1000) + " kbps";
                // Only the beginning is compared, because a language such as "[English]" may
                // follow, as in the AC-3 test below.
                EXPECT_EQ(stream.desc().substr(0, expected.size()), expected) << file;
            });
    }
}

TEST(MultimediaStreamDescription, AnAc3StreamInEnglish) {
    WithFirstStream(CodecFiles().ac3, AVMEDIA_TYPE_AUDIO,
                    [](TMultimediaStream& stream, const TPreviewParam& pp) {
                        // Compared whole, unlike the descriptions above, so the order of the parts
                        // and the language at the end are fixed here too.
                        EXPECT_EQ(stream.desc(),
                                  "#1 - ac3 main audio, 48 kHz, " +
                                      channel_layout_text(false, pp.aud.channel_layout) +
                                      ", 192 kbps [English]");
                        EXPECT_EQ(stream.language_iso639_2(), "eng");
                    });
}

TEST(MultimediaStreamDecoding, ADrainedDecoderTakesPacketsAgain) {
    const test::DemuxedStream demuxed = test::OpenFirstStream(Fixtures().mp4, AVMEDIA_TYPE_VIDEO);
    AVStream* st = demuxed.st;
    ASSERT_NE(st, nullptr);
    TPacket first;
    // Packets of other streams may come first in the file, so reading goes on until one of the
    // video stream turns up. It stays in "first" and is fed again in the second round.
    do
        ASSERT_EQ(demuxed.source->ReadPacket(first), 0);
    while (first->stream_index != st->index);
    TMultimediaStream stream(st);
    // A packet that is never filled stands for the end of the stream and asks the decoder to
    // drain.
    TPacket end;
    // Each round puts one packet in, gets its picture from the first empty packet and the end from
    // the second. Round two succeeds only if the decoder accepts packets again after reporting its
    // end.
    for (int round = 0; round < 2; ++round) {
        stream.process(*first.get(), st);
        // Opening again keeps the open decoder with the frame it holds.
        EXPECT_TRUE(stream.open_decoders()) << round;
        EXPECT_EQ(stream.process(*end.get(), st), DECSTAT_DATA) << round;
        EXPECT_EQ(stream.process(*end.get(), st), DECSTAT_END) << round;
    }
}

// A stream whose decoding was switched off after its decoder opened has nothing to drain:
// a reader flushing every stream at the end of a file must not be handed data for ever.
TEST(MultimediaStreamDecoding, WithDecodingOffTheDrainEnds) {
    const test::DemuxedStream demuxed = test::OpenFirstStream(Fixtures().mp4, AVMEDIA_TYPE_VIDEO);
    AVStream* st = demuxed.st;
    ASSERT_NE(st, nullptr);
    TPacket first;
    do
        ASSERT_EQ(demuxed.source->ReadPacket(first), 0);
    while (first->stream_index != st->index);
    TMultimediaStream stream(st);
    stream.process(*first.get(), st);
    stream.set_need_decode(false);
    EXPECT_EQ(stream.process(*first.get(), st), DECSTAT_DATA) << "packets still count";
    TPacket end;
    // The end has to come at the first empty packet. With decoding on, the same packet leaves a
    // picture behind and the first empty packet answers DECSTAT_DATA, as the test above shows.
    EXPECT_EQ(stream.process(*end.get(), st), DECSTAT_END);
}

TEST(MultimediaStreamDecoding, EveryAudioFrameOfAPacketReachesTheRecord) {
    // Two MP3 frames in one packet.
    const fs::path& file = test::Fixtures().raw_mp3;
    const test::DemuxedStream demuxed = test::OpenFirstStream(file, AVMEDIA_TYPE_AUDIO);
    AVStream* st = demuxed.st;
    ASSERT_NE(st, nullptr);
    std::vector<std::uint8_t> joined;
    TPacket packet;
    // Appends the bytes of two packets to each other without a gap, so that one call of process
    // has to decode both frames.
    for (int i = 0; i < 2 && demuxed.source->ReadPacket(packet) == 0; ++i)
        joined.insert(joined.end(), packet->data, packet->data + packet->size);
    TPacket both;
    ASSERT_TRUE(both.av_alloc(int(joined.size()), true));
    std::copy(joined.begin(), joined.end(), both->data);
    both->pts = both->dts = 0;
    TMultimediaStream stream(st);
    ASSERT_EQ(stream.process(*both.get(), st), DECSTAT_DATA);
    TPreviewParam& pp = stream.lock_params();
    // An MP3 frame here has 1152 samples per channel, so two make 2304. A record that kept just
    // the last frame of the packet would show 1152.
    EXPECT_EQ(pp.aud.sample_count(), 2 * 1152);
    EXPECT_EQ(pp.aud.channel_count, 2);
    stream.unlock_params();
}

} // namespace multimedia_stream_decoding_test
} // namespace pelvor
