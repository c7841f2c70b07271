// MPEG-1/2 pictures that their container leaves untimed get the times a player shows them
// at, each lasting its own fields: film telecined by flags (3:2), plain interlaced video,
// frame repeats of a progressive sequence, pictures before the stream's first time; times the
// stream gives are kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "media/mpeg_picture_clock.h"

namespace pelvor {
namespace mpeg_picture_clock_test {

constexpr std::int64_t kNone = AV_NOPTS_VALUE;

struct Picture {
    char type;               // 'I', 'P' or 'B'
    bool repeat_first_field; // shown for a third field (two more frames in a progressive
    bool top_field_first;    // sequence, one more without top_field_first)
    std::int64_t pts, dts;   // as the container gives them
    std::int64_t want_pts, want_dts, want_duration;
    bool after_loss = false; // bytes of the stream were lost just before this picture
};

struct Stream {
    std::string name;
    bool sequence_header;      // the first picture carries one (the rate: 30000/1001)
    bool progressive_sequence; // and its extension says these
    bool low_delay;
    std::vector<Picture> pictures; // in decoding order
};

std::vector<std::uint8_t> PictureBytes(const Stream& stream, const Picture& picture, bool first) {
    std::vector<std::uint8_t> bytes;
    auto unit = [&](std::uint8_t code, std::vector<std::uint8_t> payload) {
        bytes.insert(bytes.end(), {0, 0, 1, code});
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    };
    if (first && stream.sequence_header) {
        unit(0xB3, {0x2D, 0x01, 0xE0, 0x34, 0xFF, 0xFF, 0xE0, 0x18}); // 720x480, 4:3, rate 4
        const std::uint8_t progressive = stream.progressive_sequence ? 0x08 : 0;
        unit(0xB5, {0x14, std::uint8_t(0x82 | progressive), 0x00, 0x01, 0x00,
                    std::uint8_t(stream.low_delay ? 0x80 : 0)});
    }
    const int type = picture.type == 'I' ? 1 : picture.type == 'P' ? 2 : 3;
    unit(0x00, {0x00, std::uint8_t(type << 3), 0xFF, 0xF8});
    const std::uint8_t flags =
        (picture.top_field_first ? 0x80 : 0) | (picture.repeat_first_field ? 0x02 : 0);
    unit(0xB5, {0x8F, 0xFF, 0xF3, flags, 0x80});
    unit(0x01, {0x12, 0x34, 0x56});
    return bytes;
}

std::deque<TPacket> Clocked(const Stream& stream) {
    TMpegPictureClock clock({1, 90000});
    std::deque<TPacket> ready;
    for (std::size_t i = 0; i < stream.pictures.size(); ++i) {
        const std::vector<std::uint8_t> bytes = PictureBytes(stream, stream.pictures[i], i == 0);
        TPacket packet;
        EXPECT_TRUE(packet.av_alloc(int(bytes.size()), true));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        packet->pts = stream.pictures[i].pts;
        packet->dts = stream.pictures[i].dts;
        packet->pos = std::int64_t(i); // tells the pictures apart
        if (stream.pictures[i].after_loss) clock.ResumeAfterLoss(ready);
        clock.Take(std::move(packet), ready);
    }
    clock.Finish(ready);
    return ready;
}

// Ticks of 90 kHz; a field of NTSC is 1501.5 of them.
const std::vector<Stream> kStreams = {
    // mpeg2enc's film with 3:2 flags, muxed with a time on each group's first picture only.
    // Shown: I 3 fields, B 2, B 3, P 2, B 3, B 2, P 3.
    {"SoftTelecineFilm",
     true,
     false,
     false,
     {{'I', true, true, 12012, 9009, 12012, 9009, 4505},
      {'P', false, false, kNone, kNone, 24024, 12012, 3003},
      {'B', false, true, kNone, kNone, 16517, 16517, 3003},
      {'B', true, true, kNone, kNone, 19520, 19520, 4505},
      {'P', true, false, kNone, kNone, 34535, 24024, 4505},
      {'B', true, false, kNone, kNone, 27027, 27027, 4505},
      {'B', false, true, kNone, kNone, 31532, 31532, 3003}}},
    // Plain interlaced 29.97 pictures: two fields each; the last reference shows after the
    // B pictures that follow it.
    {"PlainInterlaced",
     true,
     false,
     false,
     {{'I', false, true, 3003, 0, 3003, 0, 3003},
      {'P', false, true, kNone, kNone, 12012, 3003, 3003},
      {'B', false, true, kNone, kNone, 6006, 6006, 3003},
      {'B', false, true, kNone, kNone, 9009, 9009, 3003}}},
    // The film above with its fourth picture lost: the untimed pictures after the loss are
    // counted back from the next group's timed first picture, each at its intact time.
    {"FilmAfterALostPicture",
     true,
     false,
     false,
     {{'I', true, true, 12012, 9009, 12012, 9009, 4505},
      {'P', false, false, kNone, kNone, 24024, 12012, 3003},
      {'B', false, true, kNone, kNone, 16517, 16517, 3003},
      {'P', true, false, kNone, kNone, 34535, 24024, 4505, true},
      {'B', true, false, kNone, kNone, 27027, 27027, 4505},
      {'B', false, true, kNone, kNone, 31532, 31532, 3003},
      {'I', false, true, 40000, 34535, 40000, 34535, 3003}}},
    // A loss with no timed picture after it: the pictures after it go on from where the clock
    // stood, as though nothing was lost.
    {"FilmLossAtTheEnd",
     true,
     false,
     false,
     {{'I', true, true, 12012, 9009, 12012, 9009, 4505},
      {'P', false, false, kNone, kNone, 24024, 12012, 3003},
      {'B', false, true, kNone, kNone, 16517, 16517, 3003},
      {'B', true, false, kNone, kNone, 19520, 19520, 4505, true}}},
    // The film above as ffmpeg's program-stream muxer copies it: only B pictures carry a
    // time. The untimed pictures before the first time are counted back from it, each at its
    // time above (within the tick a field's half leaves), the I picture's three fields
    // included.
    {"FilmTimedOnlyOnBPictures",
     true,
     false,
     false,
     {{'I', true, true, kNone, kNone, 12012, 9009, 4505},
      {'P', false, false, kNone, kNone, 24025, 12012, 3003},
      {'B', false, true, 16517, kNone, 16517, 16517, 3003},
      {'B', true, true, 19520, kNone, 19520, 19520, 4505},
      {'P', true, false, kNone, kNone, 34535, 24025, 4505},
      {'B', true, false, 27027, kNone, 27027, 27027, 4505},
      {'B', false, true, 31532, kNone, 31532, 31532, 3003}}},
    // A first group that opens on B pictures (read from the key picture after a damaged
    // start): they show before the I picture, a frame apart from its decoding time, and the
    // pictures after it keep their own times.
    {"OpenGroupFirst",
     true,
     false,
     false,
     {{'I', false, true, 9009, 0, 9009, 0, 3003},
      {'B', false, true, kNone, kNone, 3003, 3003, 3003},
      {'B', false, true, kNone, kNone, 6006, 6006, 3003},
      {'P', false, true, kNone, kNone, 12012, 9009, 3003}}},
    // A first picture timed without a decoding time gets none made up: the next one decodes
    // at its time, and no two pictures decode at once.
    {"FirstPictureWithoutDecodingTime",
     true,
     false,
     false,
     {{'I', false, true, 3003, kNone, 3003, kNone, 3003},
      {'P', false, true, 6006, kNone, 6006, 3003, 3003}}},
    // A DVD still after the P picture: the next group decodes 10 s after the P's fields end.
    // The untimed P shows before the pause (a decoder shows it through the still), not as
    // the next reference decodes.
    {"PauseAfterAReferencePicture",
     true,
     false,
     false,
     {{'I', false, true, 3003, 0, 3003, 0, 3003},
      {'P', false, true, kNone, kNone, 6006, 3003, 3003},
      {'I', false, true, 909009, 906006, 909009, 906006, 3003}}},
    // A stream that never tells a time: its pictures pass untimed, in their order.
    {"NeverTimed",
     true,
     false,
     false,
     {{'I', false, true, kNone, kNone, kNone, kNone, 3003},
      {'P', false, true, kNone, kNone, kNone, kNone, 3003},
      {'B', false, true, kNone, kNone, kNone, kNone, 3003}}},
    // Times the container gives stay as they are, even where fields would say otherwise.
    {"EveryPictureTimed",
     true,
     false,
     false,
     {{'I', false, true, 3003, 0, 3003, 0, 3003},
      {'P', true, true, 15000, 3003, 15000, 3003, 4505},
      {'B', false, true, 7000, 7000, 7000, 7000, 3003}}},
    // A progressive low-delay sequence: each picture shows as it decodes; a repeated frame
    // with top_field_first shows for three frames, without it for two.
    {"ProgressiveFrameRepeats",
     true,
     true,
     true,
     {{'I', true, true, 0, 0, 0, 0, 9009},
      {'P', true, false, kNone, kNone, 9009, 9009, 6006},
      {'P', false, false, kNone, kNone, 15015, 15015, 3003}}},
    // Before any sequence header the rate is unknown: pictures pass as they came.
    {"NoSequenceHeader",
     false,
     false,
     false,
     {{'I', false, true, kNone, kNone, kNone, kNone, 0},
      {'B', false, true, kNone, kNone, kNone, kNone, 0}}},
};

class MpegPictureClock : public ::testing::TestWithParam<Stream> {};

TEST_P(MpegPictureClock, TimesEachPictureAsItShows) {
    const Stream& stream = GetParam();
    const std::deque<TPacket> ready = Clocked(stream);
    ASSERT_EQ(ready.size(), stream.pictures.size());
    for (std::size_t i = 0; i < ready.size(); ++i) {
        const Picture& want = stream.pictures[i];
        EXPECT_EQ(ready[i]->pos, std::int64_t(i)) << "decoding order kept";
        EXPECT_EQ(ready[i]->pts, want.want_pts) << "picture " << i;
        EXPECT_EQ(ready[i]->dts, want.want_dts) << "picture " << i;
        EXPECT_EQ(ready[i]->duration, want.want_duration) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, MpegPictureClock, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return info.param.name; });

// A reference picture is handed on only once the next one tells when it shows; pictures
// never overtake it.
TEST(MpegPictureClockOrder, ReferencePictureWaitsForTheNext) {
    const Stream& film = kStreams[0];
    TMpegPictureClock clock({1, 90000});
    std::deque<TPacket> ready;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::vector<std::uint8_t> bytes = PictureBytes(film, film.pictures[i], i == 0);
        TPacket packet;
        ASSERT_TRUE(packet.av_alloc(int(bytes.size()), true));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        packet->pts = film.pictures[i].pts;
        packet->dts = film.pictures[i].dts;
        clock.Take(std::move(packet), ready);
        // I waits for P; P then waits with the B pictures behind it.
        EXPECT_EQ(ready.size(), i == 0 ? 0u : 1u) << "after picture " << i;
    }
}

} // namespace mpeg_picture_clock_test
} // namespace pelvor
