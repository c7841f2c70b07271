// Decoding times read from presentation times alone, as a Matroska stream's pictures give
// them: every picture decodes before it shows, in strictly rising order, the n-th at the
// (n - delay)-th presentation time, whatever delay the probe told; a stream that reorders more
// deeply after the pictures first read ahead (a join) and one with a damaged time keep that
// order, read ahead a few pictures at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/input/presentation_order_clock.h"

namespace pelvor::test {
namespace presentation_order_clock_test {

constexpr std::int64_t kNone = AV_NOPTS_VALUE;

struct Case {
    const char* name;
    std::vector<std::int64_t> shown; // presentation times in decoding order
    int probed_delay;
    std::vector<std::int64_t> decoded; // the decoding times expected
    // How many pictures are read ahead of each one; 0: the whole stream.
    std::size_t look_ahead = 0;
    std::int64_t first_length = 1; // the first packet's length in ticks
};

// A damaged time lies farther than this from its neighbours.
constexpr std::int64_t kLongestLead = 100;

// Pictures one tick apart unless said; the first packet's length is one tick.
const Case kCases[] = {
    // B pictures referenced by B pictures hold two pictures back; the probe may not know it
    // (a slide show with sound) or know it.
    {"pyramid_unprobed", {0, 4, 2, 1, 3, 8, 6, 5, 7}, 0, {-2, -1, 0, 1, 2, 3, 4, 5, 6}},
    {"pyramid_probed", {0, 4, 2, 1, 3, 8, 6, 5, 7}, 2, {-2, -1, 0, 1, 2, 3, 4, 5, 6}},
    // The probe's delay is kept where the first pictures show less.
    {"probe_deeper", {0, 1, 2, 3}, 1, {-1, 0, 1, 2}},
    {"no_reordering", {0, 1, 2, 3}, 0, {0, 1, 2, 3}},
    // A stream cut at an open GOP: pictures decoded after the first show before it.
    {"open_gop_start", {6, 2, 0, 4, 12, 8, 10}, 0, {-2, -1, 0, 2, 4, 6, 8}},
    // Pictures farther apart one after another.
    {"variable_rate", {0, 30, 10, 60, 40}, 0, {-1, 0, 10, 30, 40}},
    // A packet without a presentation time (a block before the file's start) decodes right
    // after the one before.
    {"untimed_packet", {0, 20, kNone, 10, 30}, 0, {-1, 0, 1, 10, 20}},
    // A clip without B pictures joined to one with a pyramid of them, pictures ten ticks
    // apart: the delay deepens as the pyramid comes into sight, the pictures in between
    // decoding a tick apart, each before it shows.
    {"deepens_after_a_join",
     {0, 10, 20, 30, 40, 80, 60, 50, 70, 120, 100, 90, 110},
     0,
     {0, 10, 20, 30, 40, 48, 49, 50, 60, 70, 80, 90, 100},
     4},
    // A damaged time on a reference picture, late or before zero, or on a B picture: the
    // picture decodes right after the one before, the others as in the whole stream.
    {"damaged_reference_late",
     {0, 40, 20, 10, 30, 5080, 60, 50, 70},
     0,
     {-2, -1, 0, 10, 20, 21, 30, 40, 50},
     4},
    {"damaged_reference_before_zero",
     {0, 40, 20, 10, 30, -5000, 60, 50, 70},
     0,
     {-2, -1, 0, 10, 20, 21, 30, 40, 50},
     4},
    {"damaged_b_picture",
     {0, 40, 20, 10, 30, 80, 60, 5050, 70},
     0,
     {-2, -1, 0, 10, 20, 30, 40, 41, 60},
     4},
    // Where a picture's length is known, a damaged time decodes a picture after the one
    // before, or halfway to the next where that comes sooner: never at the time of another.
    {"damaged_time_a_picture_on",
     {0, 40, 80, 120, 20120, 200, 240},
     0,
     {0, 40, 80, 120, 160, 200, 240},
     0,
     40},
    {"damaged_time_halfway", {0, 40, 80, 100000, 100, 140}, 0, {0, 40, 80, 90, 100, 140}, 0, 40},
    {"untimed_b_picture",
     {0, 120, 40, kNone, 80, 240, 160, 200},
     0,
     {-40, 0, 40, 60, 80, 120, 160, 200},
     0,
     40},
    // A run of pictures (a cluster) whose times jumped while the pictures after it come
    // back follows the pictures before it; a jump the pictures after it keep is a pause.
    {"displaced_run",
     {0, 10, 20, 30, 5040, 5050, 5060, 70, 80, 90},
     0,
     {0, 10, 20, 30, 31, 41, 51, 70, 80, 90},
     4},
    {"pause_kept",
     {0, 10, 20, 30, 5040, 5050, 5060, 5070, 5080},
     0,
     {0, 10, 20, 30, 5040, 5050, 5060, 5070, 5080},
     4},
    // A still among B pictures: its reference pictures decode long before they show, and
    // the B picture decoded after them shows before (pictures 12 and 13 ticks apart on the
    // clock, the still 3000 ticks long). Far in ticks, and in order all the same: nothing
    // moves, and every picture decodes before it shows.
    {"still_among_b_pictures",
     {0, 25, 13, 50, 38, 100, 75, 63, 88, 3138, 3113, 113, 3125, 3188, 3163, 3150, 3175, 3200},
     0,
     {-2, -1, 0, 13, 25, 38, 50, 63, 75, 88, 100, 113, 3113, 3125, 3138, 3150, 3163, 3175},
     33},
};

// The presentation times of the pictures after the i-th, as many as are read ahead.
std::vector<std::int64_t> ShownAhead(const Case& c, std::size_t i) {
    std::vector<std::int64_t> ahead;
    const std::size_t end =
        c.look_ahead ? std::min(c.shown.size(), i + 1 + c.look_ahead) : c.shown.size();
    for (std::size_t k = i + 1; k < end; ++k)
        if (c.shown[k] != kNone) ahead.push_back(c.shown[k]);
    return ahead;
}

std::vector<std::int64_t> Decoded(const Case& c) {
    TPresentationOrderClock clock(c.probed_delay, 1, kLongestLead);
    std::vector<AVPacket> packets(c.shown.size());
    std::vector<const AVPacket*> first;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        packets[i].pts = c.shown[i];
        packets[i].dts = kNone;
        packets[i].duration = i == 0 ? c.first_length : 0;
        if (!c.look_ahead || i <= c.look_ahead) first.push_back(&packets[i]);
    }
    clock.Start(first);
    std::vector<std::int64_t> decoded;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        clock.Take(packets[i], ShownAhead(c, i));
        decoded.push_back(packets[i].dts);
    }
    return decoded;
}

TEST(PresentationOrderClock, EachPictureDecodesInOrderBeforeItShows) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decoded(c), c.decoded);
    }
}

// After a seek the clock starts again from the pictures that follow.
TEST(PresentationOrderClock, StartsAgainAfterASeek) {
    TPresentationOrderClock clock(0, 1, kLongestLead);
    std::vector<AVPacket> first(3);
    first[0].pts = 0, first[1].pts = 2, first[2].pts = 1;
    clock.Start({&first[0], &first[1], &first[2]});
    for (AVPacket& packet : first)
        clock.Take(packet, {});
    clock.Stop();
    EXPECT_FALSE(clock.started());
    std::vector<AVPacket> later(3);
    later[0].pts = 100, later[1].pts = 102, later[2].pts = 101;
    clock.Start({&later[0], &later[1], &later[2]});
    std::vector<std::int64_t> decoded;
    for (AVPacket& packet : later) {
        clock.Take(packet, {});
        decoded.push_back(packet.dts);
    }
    EXPECT_EQ(decoded, (std::vector<std::int64_t>{99, 100, 101}));
}

} // namespace presentation_order_clock_test
} // namespace pelvor::test
