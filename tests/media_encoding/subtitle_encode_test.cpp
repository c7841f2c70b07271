// DVD sub-pictures: copied, and re-encoded at another frame size, in outputs of their own.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/common/scratch_folder.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace subtitle_encode_test {

// Checks DVD sub-pictures at two levels. The copy test compares packet hashes of source and
// output, so the payload must come through byte for byte. The re-encode test cannot do that, so it
// decodes both files through DecodeSubtitles and compares times and rectangles pairwise, with the
// source geometry scaled to the new frame. A file that cannot be opened or has no subtitle stream
// yields an empty list, which the size assertions turn into a failure.
struct DecodedSubtitle {
    double timestamp;
    double shown; // seconds
    int x, y, w, h;
};

// The bitmap subtitles of a file as our own decoding sees them.
std::vector<DecodedSubtitle> DecodeSubtitles(const std::filesystem::path& file) {
    std::vector<DecodedSubtitle> decoded;
    const auto cluster = OpenCluster(file);
    const auto subtitles = cluster ? FirstStream(*cluster, AVMEDIA_TYPE_SUBTITLE) : nullptr;
    if (!subtitles) return decoded;
    // Only the subtitle stream is wanted, so packets of the others can be dropped instead of
    // decoded.
    for (const auto& stream : cluster->streams()->Streams())
        if (stream != subtitles) stream->set_Discard(AVDISCARD_ALL);
    std::shared_ptr<TMultimediaStream> producer;
    EDecoderStatus status;
    while ((status = cluster->decode_packet(producer)) != DECSTAT_END && status != DECSTAT_CLOSED &&
           status != DECSTAT_CRASH) {
        // This skip comes before lock_params, so no lock is left held when the loop continues.
        if (status != DECSTAT_DATA || producer != subtitles) continue;
        // The reference points into the locked parameters, so everything needed is copied out
        // before unlock_params.
        const TAVSubtitle& stt = subtitles->lock_params().stt;
        // An entry without rectangles has no geometry to compare and is left out; of several
        // rectangles only the first is kept.
        if (stt.num_rects > 0) {
            const AVSubtitleRect& r = *stt.rects[0];
            // Display times are millisecond offsets from the timestamp in seconds: 2.0 with a
            // start of 500 gives 2.5.
            decoded.push_back({stt.timestamp + stt.start_display_time / 1000.0,
                               (double(stt.end_display_time) - stt.start_display_time) / 1000.0,
                               r.x, r.y, r.w, r.h});
        }
        subtitles->unlock_params();
    }
    return decoded;
}

TEST(SubtitleEncodeTest, ACopyKeepsEverySubtitlePacketOfASubtitleOnlyOutput) {
    ScratchFolder folder;
    const auto output = folder / "subtitles.mkv";
    ASSERT_EQ(Encode(EncodeSources().subtitled, output, {{"", {}, AVMEDIA_TYPE_SUBTITLE}}),
              ENCRES_SUCCESS);
    const auto hashes = [](const std::filesystem::path& file) {
        std::vector<std::string> list;
        // Cuts off what precedes the hash, so only the payload counts. A line without "MD5:" makes
        // substr throw.
        for (const std::string& line : PacketHashes(file, "s"))
            list.push_back(line.substr(line.find("MD5:")));
        return list;
    };
    const auto source = hashes(EncodeSources().subtitled);
    // Without this, two empty lists would compare equal and pass.
    ASSERT_EQ(source.size(), 2u);
    EXPECT_EQ(hashes(output), source);
    EXPECT_EQ(ProbeStream(output, "s").at("codec_name"), "dvd_subtitle");
}

TEST(SubtitleEncodeTest, ReencodedAtFullHdTheSubPicturesScaleWithTheFrame) {
    ScratchFolder folder;
    const auto output = folder / "hd.mkv";
    ASSERT_EQ(Encode(EncodeSources().subtitled, output,
                     {{"dvd_subtitle", {"width=1920", "height=1080"}, AVMEDIA_TYPE_SUBTITLE}}),
              ENCRES_SUCCESS);
    const auto probed = ProbeStream(output, "s");
    EXPECT_EQ(probed.at("codec_name"), "dvd_subtitle");
    EXPECT_EQ(probed.at("width"), "1920");
    EXPECT_EQ(probed.at("height"), "1080");

    const auto source = DecodeSubtitles(EncodeSources().subtitled);
    const auto encoded = DecodeSubtitles(output);
    ASSERT_EQ(source.size(), 2u);
    // Must stop the test on a mismatch, as the loop indexes both lists by the source's size.
    ASSERT_EQ(encoded.size(), source.size());
    // The factors differ, about 2.667 across and 1.875 down: a 64x32 rectangle at (100,200) is
    // expected near 171x60 at (267,375).
    const double fx = 1920.0 / 720, fy = 1080.0 / 576;
    for (std::size_t i = 0; i < source.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(encoded[i].timestamp, source[i].timestamp, 0.002);
        // A sub-picture counts its display time in steps of 1024/90000 s, which the
        // millisecond times of the decoder and the rounding down of the encoder each cut.
        EXPECT_NEAR(encoded[i].shown, source[i].shown, 2 * 1024 / 90000.0);
        EXPECT_NEAR(encoded[i].x, source[i].x * fx, 2);
        EXPECT_NEAR(encoded[i].y, source[i].y * fy, 2);
        EXPECT_NEAR(encoded[i].w, source[i].w * fx, 2);
        EXPECT_NEAR(encoded[i].h, source[i].h * fy, 2);
    }
}

} // namespace subtitle_encode_test
} // namespace pelvor::test
