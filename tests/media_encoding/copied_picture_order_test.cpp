// The times a copy gives MPEG-2 pictures its reader left without one: a reference picture
// shows when the next one decodes, whether or not that one carries a time, B pictures as they
// decode; a stream that never sends the next reference picture is not held in memory.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "media/encoding/copied_picture_times.h"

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

AVCodecParameters Mpeg2() {
    AVCodecParameters parameters{};
    parameters.codec_type = AVMEDIA_TYPE_VIDEO;
    parameters.codec_id = AV_CODEC_ID_MPEG2VIDEO;
    return parameters;
}

TEST(CopiedPictureOrder, AReferencePictureShowsWhenTheNextOneDecodes) {
    const AVCodecParameters parameters = Mpeg2();
    TCopiedPictureTimes times(parameters);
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
    std::vector<std::int64_t> decoded, shown;
    for (const TPacket& packet : ready) {
        decoded.push_back(packet->dts);
        shown.push_back(packet->pts);
    }
    EXPECT_EQ(decoded, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(shown, (std::vector<std::int64_t>{1, 4, 2, 3, 7, 5, 6, 8}));
}

TEST(CopiedPictureOrder, PicturesWithoutTheNextReferenceAreNotHeldWithoutEnd) {
    const AVCodecParameters parameters = Mpeg2();
    TCopiedPictureTimes times(parameters);
    std::deque<TPacket> ready;
    ASSERT_TRUE(times.Take(Picture(1, 0), ready));
    for (std::int64_t dts = 1; dts <= 1000; ++dts)
        ASSERT_TRUE(times.Take(Picture(3, dts), ready));
    EXPECT_GT(ready.size(), 900u);
    ASSERT_FALSE(ready.empty());
    EXPECT_EQ(ready.front()->pts, 1);
}

} // namespace copied_picture_order_test
} // namespace pelvor::test
