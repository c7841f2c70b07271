// The times a copy gives pictures their reader left without one: an MPEG-2 reference picture
// shows when the next one decodes, whether or not that one carries a time, B pictures as they
// decode, so that a program stream's pictures show where ffmpeg's decoder shows them; a
// stream that never sends the next reference picture is not held in memory. Of codecs whose
// order is not read, a picture whose time its reader forgot as damage shows as it decodes,
// and one that never told a time refuses the copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/av_owners.h"
#include "media/encoding/copied_picture_times.h"
#include "media/forgotten_time.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"

namespace pelvor::test {
namespace copied_picture_order_test {

// A packet holding an MPEG-2 picture header of the type (1 I, 2 P, 3 B) decoding at `dts`;
// an I picture comes after a sequence extension without low_delay, as encoders write it.
TPacket Picture(int type, std::int64_t dts, std::int64_t pts = AV_NOPTS_VALUE) {
    std::vector<std::uint8_t> bytes;
    if (type == 1) bytes = {0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00, 0x00};
    bytes.insert(bytes.end(), {0, 0, 1, 0, 0, std::uint8_t(type << 3), 0xFF, 0xF8});
    TPacket packet;
    packet.av_alloc(int(bytes.size()), true);
    std::copy(bytes.begin(), bytes.end(), packet->data);
    packet->dts = dts;
    packet->pts = pts;
    packet->duration = 1;
    return packet;
}

AVCodecParameters VideoOf(AVCodecID codec, int video_delay = 0) {
    AVCodecParameters parameters{};
    parameters.codec_type = AVMEDIA_TYPE_VIDEO;
    parameters.codec_id = codec;
    parameters.video_delay = video_delay;
    return parameters;
}

std::vector<std::int64_t> ShownTimes(const std::deque<TPacket>& ready) {
    std::vector<std::int64_t> shown;
    for (const TPacket& packet : ready)
        shown.push_back(packet->pts);
    return shown;
}

TEST(CopiedPictureOrder, AReferencePictureShowsWhenTheNextOneDecodes) {
    TCopiedPictureTimes times(VideoOf(AV_CODEC_ID_MPEG2VIDEO));
    std::deque<TPacket> ready;
    // Decoding order I P B B I B B P, as a program stream times them: only some pictures.
    ASSERT_TRUE(times.Take(Picture(1, 0), ready));
    ASSERT_TRUE(times.Take(Picture(2, 1), ready));
    ASSERT_TRUE(times.Take(Picture(3, 2, 2), ready));
    ASSERT_TRUE(times.Take(Picture(3, 3), ready));
    ASSERT_TRUE(times.Take(Picture(1, 4, 7), ready));
    ASSERT_TRUE(times.Take(Picture(3, 5, 5), ready));
    ASSERT_TRUE(times.Take(Picture(3, 6), ready));
    ASSERT_TRUE(times.Take(Picture(2, 7), ready));
    times.Finish(ready);
    std::vector<std::int64_t> decoded;
    for (const TPacket& packet : ready)
        decoded.push_back(packet->dts);
    EXPECT_EQ(decoded, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ShownTimes(ready), (std::vector<std::int64_t>{1, 4, 2, 3, 7, 5, 6, 8}));
}

// An I picture followed by B pictures only (a damaged or crafted stream): the I picture is let
// go as it decodes, before the B pictures, and no two pictures share a time.
TEST(CopiedPictureOrder, PicturesWithoutTheNextReferenceAreNotHeldWithoutEnd) {
    TCopiedPictureTimes times(VideoOf(AV_CODEC_ID_MPEG2VIDEO));
    std::deque<TPacket> ready;
    ASSERT_TRUE(times.Take(Picture(1, 0), ready));
    constexpr std::int64_t kLast = 1000;
    for (std::int64_t dts = 1; dts <= kLast; ++dts)
        ASSERT_TRUE(times.Take(Picture(3, dts), ready));
    std::vector<std::int64_t> expected(kLast + 1);
    for (std::int64_t dts = 0; dts <= kLast; ++dts)
        expected[std::size_t(dts)] = dts;
    EXPECT_EQ(ShownTimes(ready), expected);
}

// H.264 with B pictures, whose order is not read: every picture but one tells its time.
TEST(CopiedPictureOrder,
     AnUntimedPictureOfAnUnreadOrderShowsAsItDecodesOnlyWhenItsTimeWasForgotten) {
    const struct {
        const char* name;
        bool forgotten;
        bool copied;
    } cases[] = {{"its reader forgot a damaged time", true, true},
                 {"the stream never told one", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCopiedPictureTimes times(VideoOf(AV_CODEC_ID_H264, 2));
        std::deque<TPacket> ready;
        ASSERT_TRUE(times.Take(Picture(1, 0, 2), ready));
        ASSERT_TRUE(times.Take(Picture(2, 1, 5), ready));
        TPacket untimed = Picture(2, 2);
        if (c.forgotten) MarkTimeForgotten(*untimed.get());
        EXPECT_EQ(times.Take(std::move(untimed), ready), c.copied);
        if (!c.copied) continue;
        ASSERT_TRUE(times.Take(Picture(3, 3, 3), ready));
        times.Finish(ready);
        EXPECT_EQ(ShownTimes(ready), (std::vector<std::int64_t>{2, 5, 2, 3}));
    }
}

// The stream ends on a reference picture decoding at the largest time: it shows there, and
// the time it would show at after its length does not wrap.
TEST(CopiedPictureOrder, TheLastPictureAtTheLargestTimeDoesNotWrap) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
    TCopiedPictureTimes times(VideoOf(AV_CODEC_ID_MPEG2VIDEO));
    std::deque<TPacket> ready;
    ASSERT_TRUE(times.Take(Picture(1, kLargest), ready));
    times.Finish(ready);
    EXPECT_EQ(ShownTimes(ready), std::vector<std::int64_t>{kLargest});
}

// A program stream's video packets as FFmpeg's reader hands them out (pictures whose packets
// start without a time come without one), through the copy's times, each untimed one decoding
// a picture after the one before: the times the copy shows its pictures at, in order.
std::vector<std::int64_t> CopiedShowTimes(const std::filesystem::path& file) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, file.c_str(), nullptr, nullptr) < 0) return {};
    const TAvInputContextPtr input(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0) return {};
    const int video = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return {};
    const AVStream& stream = *opened->streams[video];
    const std::int64_t picture_ticks =
        av_rescale_q(1, av_inv_q(stream.avg_frame_rate), stream.time_base);
    TCopiedPictureTimes times(*stream.codecpar);
    std::deque<TPacket> ready;
    std::int64_t next_dts = AV_NOPTS_VALUE;
    for (TPacket packet; av_read_frame(opened, packet.get()) >= 0; packet.av_init()) {
        if (packet->stream_index != video) continue;
        if (packet->dts == AV_NOPTS_VALUE) packet->dts = next_dts;
        next_dts = packet->dts + picture_ticks;
        EXPECT_TRUE(times.Take(std::move(packet), ready));
    }
    times.Finish(ready);
    std::vector<std::int64_t> shown = ShownTimes(ready);
    std::sort(shown.begin(), shown.end());
    return shown;
}

// The times ffmpeg's decoder shows the file's pictures at, in order, in the stream's ticks
// (framemd5 keeps the source's time base; its timeline starts at 0).
std::vector<std::int64_t> DecodedShowTimes(const std::filesystem::path& file) {
    std::istringstream lines(PeerOutput("ffmpeg -nostdin -v error -i " + Quoted(file) +
                                        " -map 0:v:0 -fps_mode passthrough -enc_time_base -1"
                                        " -f framemd5 -"));
    std::vector<std::int64_t> shown;
    for (std::string line; std::getline(lines, line);) {
        long long pts = 0;
        if (!line.empty() && line[0] != '#' &&
            std::sscanf(line.c_str(), "%*d, %*d, %lld", &pts) == 1)
            shown.push_back(pts);
    }
    return shown;
}

// Times counted from the first.
std::vector<std::int64_t> FromFirst(std::vector<std::int64_t> times) {
    const std::int64_t first = times.empty() ? 0 : times.front();
    for (std::int64_t& time : times)
        time -= first;
    return times;
}

TEST(CopiedPictureOrder, AProgramStreamsPicturesShowWhereTheDecoderShowsThem) {
    const ScratchFolder folder;
    const std::filesystem::path source =
        MakeMedia("-f lavfi -i testsrc=size=96x64:rate=25:duration=2 -c:v mpeg2video -bf 2 "
                  "-g 12 -f vob",
                  folder / "program.vob");
    const std::vector<std::int64_t> decoded = DecodedShowTimes(source);
    ASSERT_EQ(decoded.size(), 50u);
    EXPECT_EQ(FromFirst(CopiedShowTimes(source)), FromFirst(decoded));
}

} // namespace copied_picture_order_test
} // namespace pelvor::test
