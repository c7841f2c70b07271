// Presentation times a writer stamped wrongly, found in a stream's decoding order: healthy
// streams that reorder pictures, start at an open GOP, pause or join keep every time; a
// stream copy of a program stream into MP4 (a reference picture stamped with its decoding
// time) gives up its times from the first such picture on.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "media/input/presentation_stamp_check.h"

namespace pelvor::test {
namespace presentation_stamp_check_test {

constexpr std::int64_t kNone = AV_NOPTS_VALUE;

struct Case {
    const char* name;
    std::vector<std::int64_t> decoded; // decoding times, in decoding order
    std::vector<std::int64_t> shown;   // their presentation times
    std::vector<std::int64_t> kept;    // the presentation times left
};

const Case kCases[] = {
    {"b_pictures", {-1, 0, 1, 2, 3, 4, 5}, {0, 3, 1, 2, 6, 4, 5}, {0, 3, 1, 2, 6, 4, 5}},
    {"no_reordering", {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    // Cut at an open GOP: the B pictures after the first show before it.
    {"open_gop_start", {-1, 0, 1, 2}, {2, 0, 1, 5}, {2, 0, 1, 5}},
    // A screen capture's pause, and a picture without a time.
    {"pause_and_untimed", {0, 1, 2, 30, 31}, {1, 2, kNone, 31, 32}, {1, 2, kNone, 31, 32}},
    // Two clips joined: the decoding times start again.
    {"joined", {-1, 0, 1, 2, -1, 0, 1}, {0, 3, 1, 2, 0, 3, 1}, {0, 3, 1, 2, 0, 3, 1}},
    // FFmpeg's copy of a program stream: the second reference picture had no time of its own
    // and got its decoding time, which the B picture before it shows at.
    {"reference_stamped_with_its_decoding_time",
     {-1, 0, 1, 2, 3, 4, 5},
     {0, 3, 1, 2, 3, 4, 5},
     {0, 3, 1, 2, kNone, kNone, kNone}},
    // One stamped before a picture already shown.
    {"time_before_one_shown", {-1, 0, 1, 2, 3}, {0, 3, 1, 2, 1}, {0, 3, 1, 2, kNone}},
};

TEST(PresentationStampCheck, KeepsHealthyTimesAndGivesUpStampedOnes) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TPresentationStampCheck check;
        std::vector<std::int64_t> kept;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            AVPacket packet{};
            packet.dts = c.decoded[i];
            packet.pts = c.shown[i];
            check.Take(packet);
            kept.push_back(packet.pts);
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(PresentationStampCheck, TakesMpegVideoOnly) {
    AVCodecParameters codec{};
    codec.codec_type = AVMEDIA_TYPE_VIDEO;
    for (const auto& [id, checked] :
         {std::pair{AV_CODEC_ID_MPEG2VIDEO, true}, std::pair{AV_CODEC_ID_MPEG4, true},
          std::pair{AV_CODEC_ID_H264, false}}) {
        codec.codec_id = id;
        EXPECT_EQ(TPresentationStampCheck::Applies(codec), checked) << id;
    }
}

} // namespace presentation_stamp_check_test
} // namespace pelvor::test
