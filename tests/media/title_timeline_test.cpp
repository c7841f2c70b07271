// The title timeline of Blu-ray playlists: play items strung on one time, chapters from marks,
// and the lookups by byte offset and by title time.
#include <gtest/gtest.h>

#include <vector>

#include "media/demux/bluray/title_timeline.h"

namespace pelvor {
namespace title_timeline_test {

// Three play items (45 kHz): clip 0 from 1000 to 5000, clip 1 from 200 to 1200, clip 0 again
// from 6000 to 7000; the clips lie at 0, 100000 and 300000 in the string of clip files.
const std::vector<TTitlePlayItem> kItems = {
    {0, 1000, 5000, 0}, {1, 200, 1200, 100000}, {0, 6000, 7000, 300000}};

// Each test gets its own timeline by value, so none depends on what another added; without marks
// only the play items are set.
TTitleTimeline ThreeItemTitle(const std::vector<TTitleMark>& marks = {}) {
    TTitleTimeline timeline;
    timeline.AddPlaylist(kItems, marks);
    return timeline;
}

// Play items count 45 kHz ticks and the timeline counts 90 kHz, so every length doubles: clip 0
// runs 4000 ticks, which puts the second item at 8000, and its 1000 ticks put the third at 10000.
TEST(TitleTimelineTest, EntriesRunOnAcrossPlayItems) {
    const TTitleTimeline timeline = ThreeItemTitle();
    ASSERT_EQ(timeline.entries().size(), 3u);
    const std::int64_t raw[] = {0, 8000, 10000};
    // pts is the item's title start less its doubled in-time, so clip time is title time minus
    // pts: for the second item 8000 - 2 * 200 = 7600.
    const std::int64_t pts[] = {-2000, 8000 - 400, 10000 - 12000};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(timeline.entries()[i].raw_pts, raw[i]);
        EXPECT_EQ(timeline.entries()[i].pts, pts[i]);
        // The entry index tells the first and third items apart, since both play clip 0.
        EXPECT_EQ(timeline.entries()[i].entry_index, int(i));
    }
    EXPECT_EQ(timeline.duration(), 12000);
}

TEST(TitleTimelineTest, LookupsAnswerTheItemAtOrBeforeTheKey) {
    const TTitleTimeline timeline = ThreeItemTitle();
    struct Case {
        const char* name;
        std::int64_t title_time;
        int entry;
        std::int64_t clip_time;
    };
    // Times outside the title are held to its ends: -500 answers as 0, and 50000 as the duration
    // 12000, giving 12000 + 2000 = 14000, the last item's doubled out-time. A time on a boundary
    // belongs to the item that starts there.
    const Case by_time[] = {
        {"before 0", -500, 0, 2000},        {"title start", 0, 0, 2000},
        {"mid first item", 3000, 0, 5000},  {"second item's start", 8000, 1, 400},
        {"mid second item", 9000, 1, 1400}, {"third item's start", 10000, 2, 12000},
        {"past the end", 50000, 2, 14000},
    };
    for (const Case& c : by_time) {
        SCOPED_TRACE(c.name);
        const TClipPosition at = timeline.ClipPositionAt(c.title_time);
        // Stops the test before the null entry would be dereferenced below.
        ASSERT_NE(at.entry, nullptr);
        EXPECT_EQ(at.entry->entry_index, c.entry);
        EXPECT_EQ(at.clip_time, c.clip_time);
    }
    struct OffsetCase {
        std::int64_t offset;
        int entry;
    };
    // An item owns the bytes from its own offset up to the next item's, so 99999 is still the
    // first; the last item has no upper bound.
    const OffsetCase by_offset[] = {{0, 0},      {99999, 0},  {100000, 1},
                                    {250000, 1}, {300000, 2}, {900000, 2}};
    for (const OffsetCase& c : by_offset) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(timeline.FindByOffset(c.offset)->entry_index, c.entry);
    }
    // An empty timeline answers both lookups with null, which callers must check for.
    EXPECT_EQ(TTitleTimeline().FindByOffset(0), nullptr);
    EXPECT_EQ(TTitleTimeline().ClipPositionAt(0).entry, nullptr);
}

TEST(TitleTimelineTest, ChaptersFollowTheirOwnPlayItem) {
    struct Case {
        const char* name;
        std::vector<TTitleMark> marks;
        std::vector<std::int64_t> starts;
        std::vector<std::int64_t> ends;
    };
    // A mark holds a play item index and a 45 kHz clip time. {0, 3000} starts at 2 * 3000 - 2000 =
    // 4000; {1, 50} is raised to the in-time 200 and {1, 9000} lowered to the out-time 1200,
    // giving 8000 and 10000. A chapter ends where the next starts, the last one at the title's
    // end.
    const Case cases[] = {
        {"one mark per item",
         {{0, 1000}, {1, 200}, {2, 6000}},
         {0, 8000, 10000},
         {8000, 10000, 12000}},
        {"marks inside items", {{0, 3000}, {2, 6500}}, {4000, 11000}, {11000, 12000}},
        {"mark outside its item is held to it",
         {{1, 50}, {1, 9000}},
         {8000, 10000},
         {10000, 12000}},
        {"mark of a missing item is left out", {{0, 1000}, {7, 10}}, {0}, {12000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTitleTimeline timeline = ThreeItemTitle(c.marks);
        ASSERT_EQ(timeline.chapters().size(), c.starts.size());
        for (std::size_t i = 0; i < c.starts.size(); ++i) {
            EXPECT_EQ(timeline.chapters()[i].id, int(i) + 1);
            EXPECT_EQ(timeline.chapters()[i].start, c.starts[i]);
            EXPECT_EQ(timeline.chapters()[i].end, c.ends[i]);
        }
    }
}

TEST(TitleTimelineTest, PlaylistsFollowOneAnother) {
    TTitleTimeline timeline;
    const std::vector<TTitleMark> marks = {{0, 1000}, {1, 200}};
    timeline.AddPlaylist(std::vector<TTitlePlayItem>(kItems.begin(), kItems.begin() + 2), marks);
    // The mark's item index counts within its own playlist, so 0 means the item added here, which
    // starts at 10000 and lasts 2 * 4500.
    timeline.AddPlaylist(std::vector<TTitlePlayItem>{{2, 0, 4500, 500000}}, {{TTitleMark{0, 0}}});
    ASSERT_EQ(timeline.chapters().size(), 3u);
    EXPECT_EQ(timeline.chapters()[1].end, 10000); // the first playlist's end
    // Ids start again at 1 with each playlist, so an id alone does not identify a chapter on the
    // whole timeline.
    EXPECT_EQ(timeline.chapters()[2].id, 1);
    EXPECT_EQ(timeline.chapters()[2].start, 10000);
    EXPECT_EQ(timeline.chapters()[2].end, 19000);
    EXPECT_EQ(timeline.chapters()[2].title, "Chapter 2");
    EXPECT_EQ(timeline.FindByRawPts(12000)->clip_index, 2);
}

TEST(TitleTimelineTest, LoneClipLosesItsPresentationStart) {
    TTitleTimeline timeline;
    timeline.AddClip(0, 27000, 117000, 0);
    // The in-time 27000 doubled is 54000, so title time 0 falls on the clip's first presented
    // moment.
    EXPECT_EQ(timeline.FindByOffset(123456)->pts, -54000);
    EXPECT_EQ(timeline.duration(), 180000);
    EXPECT_EQ(timeline.ClipPositionAt(90000).clip_time, 144000);
    // Held to the duration: 180000 + 54000 = 234000, twice the out-time 117000.
    EXPECT_EQ(timeline.ClipPositionAt(900000).clip_time, 234000);
}

} // namespace title_timeline_test
} // namespace pelvor
