/*
 * Checks a title's list of chapters, from filling and editing it to following an encode. Many
 * tests are tables: each row builds a fresh TChapter_collection from start times in seconds, makes
 * its calls and compares starts, count or answer. For an encode, prepare comes first: it numbers
 * the cells and forgets what an earlier run reached. Times are then fed in turn to SetNext,
 * Select, select_chapter or switch_needed, which can mark chapters as reached, move the current
 * index or append a chapter when an automatic period is set. The remaining tests cover labels,
 * copies, stored text and menu templates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dvd/menu/menu_template.h"
#include "dvd/mux/chapter_collection.h"
#include "foundation/persistent_text.h"
#include "foundation/published_props_compare.h"

namespace pelvor {
namespace chapter_collection_test {

// Stands for a value that is not set: no start, no reached start or no automatic period. NaN is
// unequal even to itself, so the tests check for it with isnan and not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Appends in the order given, without sorting; the sort test relies on this to build an unsorted
// list.
void AddChapters(TChapter_collection& chapters, const std::vector<double>& starts) {
    for (double start : starts)
        static_cast<Tchapter&>(chapters.AddItem()).Setstart_time(start);
}

// Chapters one second apart from 0.
void AddEvenChapters(TChapter_collection& chapters, int count) {
    for (int i = 0; i < count; ++i)
        static_cast<Tchapter&>(chapters.AddItem()).Setstart_time(i);
}

std::vector<double> Starts(const TChapter_collection& chapters) {
    std::vector<double> starts;
    for (int i = 0; i < chapters.count(); ++i)
        starts.push_back(chapters.Chapter(i)->start_time());
    return starts;
}

// A cell id holds the VOB number in its high byte and the cell number in its low byte, both from
// 1: 257 is 0x101, VOB 1 cell 1, and 258 is cell 2 of the same VOB. Both 0 and the default -1
// count as not given, so prepare replaces them, whereas 0x205 is kept.
TEST(ChapterCollectionTest, PrepareGivesCellsByPlaceAndKeepsGivenOnes) {
    struct Case {
        const char* name;
        std::vector<double> starts;
        // Here -1 means that the row leaves the second chapter alone, which rows with fewer than
        // two chapters need.
        std::int32_t preset_second_cell;
        std::vector<std::int32_t> cells;
    };
    const Case cases[] = {
        {"empty collection gets a first chapter", {}, -1, {257}},
        {"two chapters", {0, 10}, -1, {257, 258}},
        {"a given cell stays", {0, 10}, 0x205, {257, 0x205}},
        {"a zero cell is renumbered", {0, 10}, 0, {257, 258}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChapter_collection chapters;
        AddChapters(chapters, c.starts);
        if (c.preset_second_cell != -1) chapters.Chapter(1)->SetCell_Id(c.preset_second_cell);
        chapters.prepare();
        std::vector<std::int32_t> cells;
        for (int i = 0; i < chapters.count(); ++i)
            cells.push_back(std::int32_t(chapters.cell_id(i)));
        EXPECT_EQ(cells, c.cells);
        // Holds for the empty row too, where prepare has added the chapter itself.
        EXPECT_EQ(chapters.start(0), 0);
    }
}

// Cell 0 is not valid, so a VOB takes 255 chapters and not 256. Index 254 is the last cell of VOB
// 1, 0x1FF, and index 255 goes on at 0x201, passing over 0x200. Index 299 is 44 places further, so
// cell 45 of VOB 2, or 0x22D.
TEST(ChapterCollectionTest, CellsRunOneToTwoFiftyFiveInEachVob) {
    TChapter_collection chapters;
    // A maximum of 0 means none, so that a limit cannot cut the 300 chapters short.
    chapters.Setmax_chapters(0);
    AddEvenChapters(chapters, 300);
    chapters.prepare();
    const std::pair<int, std::int64_t> expected[] = {
        {0, 0x101}, {254, 0x1FF}, {255, 0x201}, {299, 0x22D}};
    for (const auto& [index, cell] : expected)
        EXPECT_EQ(chapters.cell_id(index), cell) << index;
    for (int i = 0; i < chapters.count(); ++i)
        EXPECT_NE(chapters.cell_id(i) & 0xFF, 0) << i;
}

TEST(ChapterCollectionTest, PrepareForgetsWhatAnEarlierEncodeReached) {
    TChapter_collection chapters;
    AddChapters(chapters, {0, 10});
    bool added = false;
    // 9.8 is just before the start at 10 but within the margin SetNext allows, so the second
    // chapter becomes active and there is something for prepare to undo.
    chapters.SetNext(added, 9.8);
    ASSERT_TRUE(chapters.Chapter(1)->Active());
    chapters.prepare();
    EXPECT_EQ(chapters.Current_Chapter_Index(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(std::isnan(chapters.Chapter(i)->real_start_pts()));
        EXPECT_FALSE(chapters.Chapter(i)->Active());
    }
    // A reached start set after preparing is kept.
    chapters.Chapter(1)->Setreal_start_pts(3.0);
    EXPECT_EQ(chapters.Chapter(1)->real_start_pts(), 3.0);
    // The reached start takes precedence over the planned one, which is still 10.
    EXPECT_EQ(chapters.Chapter(1)->actual_start_time(), 3.0);
}

// The c mark becomes the chapter's number counted from 1, so index 2 gives 3, and the cc mark
// becomes the number of chapters. Each occurrence is replaced, and the marks are case-sensitive.
TEST(ChapterCollectionTest, FinalLabelsFillTheNumberAndTheCount) {
    struct Case {
        const char* format;
        int index;
        const char* label;
    };
    const Case cases[] = {
        {"Chapter #<c>", 2, "Chapter #3"},
        {"Part <c> of <cc>", 0, "Part 1 of 3"},
        {"<c>/<cc> <c>", 1, "2/3 2"},
        {"<C> <CC>", 0, "<C> <CC>"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TChapter_collection chapters;
        chapters.Setchapter_name_format(c.format);
        AddChapters(chapters, {0, 10, 20});
        EXPECT_EQ(chapters.final_label(c.index), c.label);
    }
    // Outside a collection there is no place and no count: the number comes out as 0 and the count
    // mark stays as it is.
    Tchapter alone;
    alone.Settext_value("<c> of <cc>");
    EXPECT_EQ(alone.final_text_label(), "0 of <cc>");
}

TEST(ChapterCollectionTest, NewChaptersAreChapterMenuEntries) {
    TChapter_collection chapters;
    AddChapters(chapters, {0, 10});
    const Tchapter& second = *chapters.Chapter(1);
    // The param of a new chapter is its index from 0, unlike the number in its label.
    EXPECT_EQ(second.param(), 1);
    EXPECT_EQ(second.Location(), ML_PLAY_CHAPTER);
    EXPECT_EQ(second.menu_style(), MNUS_CHAPTER);
    EXPECT_EQ(second.gfx_type(), GT_VIDEO);
    EXPECT_EQ(second.cust_action(), SNAPACTION_REPLACE);
    EXPECT_EQ(second.text_action(), SNAPACTION_REPLACE);
    EXPECT_EQ(second.src_stream_index(), -1);
    // The -1 is what prepare later takes as a cell still to be numbered.
    EXPECT_EQ(second.Cell_Id(), -1);
    EXPECT_EQ(second.text_value(), "Chapter #<c>");
    EXPECT_TRUE(std::isnan(second.real_start_pts()));
}

enum class Grow { Insert, AddChapters, SetMaximum };

TEST(ChapterCollectionTest, TheMaximumLimitsEveryWayOfAdding) {
    struct Case {
        const char* name;
        std::int32_t maximum;
        int existing; // chapters one second apart
        Grow grow;
        // Their meaning depends on grow. Insert reads first as a start time, AddChapters reads the
        // two as a number of chapters and a period, and SetMaximum reads first as the new maximum.
        double first, second;
        bool succeeds;
        int count;
    };
    // Periodic chapters are placed at multiples of the period counted from 0, and places up to the
    // last chapter add nothing. With starts 0 to 98, 150 chapters at 1 second end at 150, which
    // makes 151 in all. With starts 0 to 94, 20 chapters at 10 seconds would add 100 to 200, 11
    // more, but only 4 fit under 99, so the call answers false and keeps those 4. From empty, 3
    // chapters at 50 seconds make 4, as one opens the title.
    const Case cases[] = {
        {"the ninety-ninth insert", 99, 98, Grow::Insert, 500, 0, true, 99},
        {"the hundredth insert", 99, 99, Grow::Insert, 500, 0, false, 99},
        {"insert at 0", 99, 3, Grow::Insert, 0, 0, false, 3},
        {"insert before 0", 99, 3, Grow::Insert, -4, 0, false, 3},
        {"insert into an empty collection", 99, 0, Grow::Insert, 5, 0, true, 1},
        {"periodic chapters past 99", 99, 95, Grow::AddChapters, 20, 10, false, 99},
        {"periodic chapters from empty", 99, 0, Grow::AddChapters, 3, 50, true, 4},
        {"periodic chapters before the last add none", 99, 30, Grow::AddChapters, 2, 10, true, 30},
        {"no maximum", 0, 99, Grow::AddChapters, 150, 1, true, 151},
        {"a negative maximum is none", -1, 120, Grow::Insert, 500, 0, true, 121},
        {"lowering the maximum drops the last", 99, 4, Grow::SetMaximum, 2, 0, true, 2},
        {"a negative maximum drops nothing", 99, 4, Grow::SetMaximum, -1, 0, true, 4},
        {"a zero maximum drops nothing", 99, 4, Grow::SetMaximum, 0, 0, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChapter_collection chapters;
        chapters.Setmax_chapters(c.maximum);
        AddEvenChapters(chapters, c.existing);
        // Stays true for SetMaximum, which answers nothing.
        bool succeeded = true;
        switch (c.grow) {
        case Grow::Insert:
            succeeded = chapters.Insert_chapter(c.first) != nullptr;
            break;
        case Grow::AddChapters:
            succeeded = chapters.Add_Chapters(int(c.first), c.second);
            break;
        case Grow::SetMaximum:
            chapters.Setmax_chapters(std::int32_t(c.first));
            break;
        }
        EXPECT_EQ(succeeded, c.succeeds);
        EXPECT_EQ(chapters.count(), c.count);
        const std::vector<double> starts = Starts(chapters);
        // Checked for refused calls as well: a failure must not leave the list out of order.
        EXPECT_TRUE(std::ranges::is_sorted(starts));
    }
}

TEST(ChapterCollectionTest, AddingAndMovingKeepTheOrder) {
    struct Case {
        const char* name;
        std::int32_t maximum;
        bool modify; // else Add_New_Chapter
        // Used only by the rows that modify.
        int index;
        double time;
        double answer; // start of the chapter answered, or the index ModifyChapter answers
        std::vector<double> starts;
    };
    // Moving a chapter sorts it in again and answers its new index: index 0 moved to 25 gives 10,
    // 20, 25 and the answer 2. An index that does not exist answers -1 and changes nothing. At the
    // maximum nothing is added, and the answer is the first chapter at or after the time, so 12
    // gives 20, or the last one when there is none, so 30 gives 20 as well.
    const Case cases[] = {
        {"a new start is added in order", 99, false, 0, 15, 15, {0, 10, 15, 20}},
        {"an existing start is answered", 99, false, 0, 10, 10, {0, 10, 20}},
        {"at the maximum an existing start", 3, false, 0, 10, 10, {0, 10, 20}},
        {"at the maximum the chapter after", 3, false, 0, 12, 20, {0, 10, 20}},
        {"at the maximum past the end the last", 3, false, 0, 30, 20, {0, 10, 20}},
        {"at the maximum before all the first", 3, false, 0, -5, 0, {0, 10, 20}},
        {"moved to the end", 99, true, 0, 25, 2, {10, 20, 25}},
        {"moved to the front", 99, true, 2, 5, 1, {0, 5, 10}},
        {"no such chapter", 99, true, 5, 25, -1, {0, 10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChapter_collection chapters;
        chapters.Setmax_chapters(c.maximum);
        AddChapters(chapters, {0, 10, 20});
        if (c.modify) {
            // The field holds either a time or an index, hence the cast.
            EXPECT_EQ(chapters.ModifyChapter(c.index, c.time), int(c.answer));
        } else {
            const Tchapter* answered = chapters.Add_New_Chapter(c.time);
            ASSERT_NE(answered, nullptr);
            EXPECT_EQ(answered->start_time(), c.answer);
        }
        EXPECT_EQ(Starts(chapters), c.starts);
    }
}

// The equal starts keep their order, b before e and a before c, and the unset one, d, goes last.
// NaN is neither less than nor greater than a number, so a plain comparison would not give the
// sort a valid order.
TEST(ChapterCollectionTest, SortIsStableAndPutsUnsetStartsLast) {
    TChapter_collection chapters;
    AddChapters(chapters, {5, 1, 5, kNaN, 1});
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i)
        chapters.Chapter(i)->Settext_value(names[i]);
    chapters.Sort();
    std::string order;
    for (int i = 0; i < 5; ++i)
        order += chapters.Chapter(i)->text_value();
    EXPECT_EQ(order, "beacd");

    // Swaps whole chapters, label and start together, and leaves the list unsorted: a with start 5
    // now stands before the chapters at 1.
    chapters.Exchange(0, 2);
    EXPECT_EQ(chapters.Chapter(0)->text_value(), "a");
    EXPECT_EQ(chapters.Chapter(0)->start_time(), 5);
    EXPECT_EQ(chapters.Chapter(2)->text_value(), "b");
    EXPECT_EQ(chapters.Chapter(2)->start_time(), 1);
}

// The cut includes its start but not its end. Cutting 5 seconds at 10 removes the chapter at 12
// and moves 20 to 15, while a chapter at 15 survives and lands on 10. A cut from 0 still spares
// the first chapter: of 0, 5 and 12 the one at 5 goes and 12 moves to 2.
TEST(ChapterCollectionTest, RemovingACutShiftsTheLaterChapters) {
    struct Case {
        const char* name;
        double from, duration;
        std::vector<double> before, after;
        int removed;
    };
    const Case cases[] = {
        {"a chapter inside the cut goes", 10, 5, {0, 8, 12, 20}, {0, 8, 15}, 1},
        {"the cut's end belongs after it", 10, 5, {0, 15}, {0, 10}, 0},
        {"the first chapter stays", 0, 10, {0, 5, 12}, {0, 2}, 1},
        {"an empty cut changes nothing", 10, 0, {0, 10, 20}, {0, 10, 20}, 0},
        {"a negative cut changes nothing", 10, -5, {0, 10, 20}, {0, 10, 20}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TChapter_collection chapters;
        AddChapters(chapters, c.before);
        EXPECT_EQ(chapters.Remove_chapters(c.from, c.duration), c.removed);
        EXPECT_EQ(Starts(chapters), c.after);
    }
}

TEST(ChapterCollectionTest, TimeViewsAndTheirSetters) {
    TChapter_collection chapters;
    AddChapters(chapters, {12.3456, 125});
    // The end of the title closes the last chapter; the others end where the next one starts.
    chapters.Setlast_time(200);
    Tchapter& first = *chapters.Chapter(0);
    Tchapter& second = *chapters.Chapter(1);
    // Part units are cut off, not rounded: 12.3456 seconds are 12345 milliseconds.
    EXPECT_EQ(first.AsMillisecond(), 12345);
    EXPECT_EQ(first.AsSecond(), 12);
    EXPECT_EQ(second.AsMinute(), 2);
    // Date-time values count in days, so seconds are divided by 86400.
    EXPECT_DOUBLE_EQ(second.AsDateTime(), 125.0 / 86400);
    EXPECT_EQ(first.actual_end_time(), 125);
    EXPECT_EQ(second.actual_end_time(), 200);

    // The views show the reached start once there is one, so 130 replaces 125. The setters write
    // the planned start and clear the reached one, without which the old 130 would go on hiding
    // the new value.
    second.Setreal_start_pts(130);
    EXPECT_EQ(second.AsSecond(), 130);
    second.SetAsMinute(2);
    EXPECT_EQ(second.start_time(), 120);
    EXPECT_TRUE(std::isnan(second.real_start_pts()));
    second.SetAsMillisecond(1500);
    EXPECT_EQ(second.start_time(), 1.5);
    second.SetAsDateTime(0.5);
    EXPECT_EQ(second.start_time(), 43200);

    // Outside a collection there is neither a next chapter nor a title end to close it.
    EXPECT_TRUE(std::isnan(Tchapter().actual_end_time()));
}

// In a new chapter the source position moves along with the start, so both become 30. Once it has
// been set to 4, apart from the start, it stays there.
TEST(ChapterCollectionTest, TheSourcePositionFollowsTheStartOnlyWhenItWasThere) {
    Tchapter following;
    following.Setstart_time(30);
    EXPECT_EQ(following.src_start_time(), 30);
    Tchapter apart;
    apart.Setsrc_start_time(4);
    apart.Setstart_time(30);
    EXPECT_EQ(apart.src_start_time(), 4);
}

// One call of the encode-time choice.
enum class Call {
    InNewChapter,
    SetNext,
    // This and the next are both Select, called with its flag false or true. Only with true does
    // it enter chapters not reached yet or append one.
    Select,
    SelectInactive,
    // This and the next are both select_chapter, which looks up the chapter holding a time; with
    // the flag true it may also append one.
    SelectChapter,
    AutoCreate,
    Switch
};
struct Step {
    Call call;
    double time;
};

struct EncodeCase {
    const char* name;
    std::vector<double> starts;
    // Seconds from the last chapter to an automatic one; NaN switches automatic chapters off.
    double period;
    std::int32_t maximum;
    std::vector<Step> steps;
    // Of the last step: the Boolean it answered (the new-chapter flag of SetNext), the index
    // of the chapter it answered (-1 for none), then the current index, the count and the
    // start of the chapter appended (NaN for none).
    bool answer;
    int chapter;
    int current;
    int count;
    double appended;
};

// InNewChapter and SetNext count a chapter as begun a little before its start: for a start at 10,
// 9.65 is inside the margin and 9.55 is not. Select has no such margin, so at 12.4 the chapter at
// 12.5 is still ahead. SetNext and Select move the current index, while select_chapter and
// switch_needed leave it for the caller.
TEST(ChapterCollectionTest, TheEncoderFollowsTheChapters) {
    using enum Call;
    // An automatic chapter starts one period after the last: a chapter at 0 with period 30 gets
    // one at 30 when SetNext is given 29.8. None is added while a later chapter exists, so starts
    // 0 and 20 with period 5 give no switch at 8, nor once the maximum is reached. Select goes
    // back one chapter a call: after 25 selected the third, 5 gives the second and not the first.
    const EncodeCase cases[] = {
        {"the last chapter opens no other",
         {0},
         kNaN,
         99,
         {{InNewChapter, 100}},
         false,
         -1,
         0,
         1,
         kNaN},
        {"just before the margin",
         {0, 10},
         kNaN,
         99,
         {{InNewChapter, 9.55}},
         false,
         -1,
         0,
         2,
         kNaN},
        {"inside the margin", {0, 10}, kNaN, 99, {{InNewChapter, 9.65}}, true, -1, 0, 2, kNaN},
        {"next chapter reached", {0, 10}, kNaN, 99, {{SetNext, 9.8}}, false, 1, 1, 2, kNaN},
        {"past the last without a period",
         {0, 10},
         kNaN,
         99,
         {{SetNext, 9.8}, {SetNext, 20}},
         false,
         1,
         1,
         2,
         kNaN},
        {"past the last with a period", {0}, 30, 99, {{SetNext, 29.8}}, true, 1, 1, 2, 30},
        {"past the last at the maximum",
         {0, 10},
         30,
         2,
         {{SetNext, 9.8}, {SetNext, 39.8}},
         false,
         1,
         1,
         2,
         kNaN},
        {"a fractional start is reached on time",
         {0, 12.5, 30},
         kNaN,
         99,
         {{SelectInactive, 12.5}},
         false,
         1,
         1,
         3,
         kNaN},
        {"just before a fractional start",
         {0, 12.5, 30},
         kNaN,
         99,
         {{SelectInactive, 12.4}},
         false,
         0,
         0,
         3,
         kNaN},
        {"an inactive chapter is not selected",
         {0, 12.5},
         kNaN,
         99,
         {{Select, 20}},
         false,
         0,
         0,
         2,
         kNaN},
        {"a reached chapter is selected",
         {0, 12.5},
         kNaN,
         99,
         {{SetNext, 12.5}, {Select, 3}, {Select, 20}},
         false,
         1,
         1,
         2,
         kNaN},
        {"selecting past the last adds one",
         {0},
         10,
         99,
         {{SelectInactive, 15}},
         false,
         1,
         1,
         2,
         10},
        {"only inactive selection adds", {0}, 10, 99, {{Select, 15}}, false, 0, 0, 1, kNaN},
        {"selection steps back once",
         {0, 10, 20},
         kNaN,
         99,
         {{SelectInactive, 25}, {SelectInactive, 5}},
         false,
         1,
         1,
         3,
         kNaN},
        {"the chapter holding a time",
         {0, 10, 20},
         kNaN,
         99,
         {{SelectChapter, 15}},
         false,
         1,
         0,
         3,
         kNaN},
        {"a chapter's end belongs to the next",
         {0, 10, 20},
         kNaN,
         99,
         {{SelectChapter, 10}},
         false,
         1,
         0,
         3,
         kNaN},
        {"past the last a period on", {0, 10, 20}, 10, 99, {{AutoCreate, 35}}, false, 3, 0, 4, 30},
        {"within a period of the last",
         {0, 10, 20},
         10,
         99,
         {{AutoCreate, 29}},
         false,
         2,
         0,
         3,
         kNaN},
        {"only asked to create", {0, 10, 20}, 10, 99, {{SelectChapter, 35}}, false, 2, 0, 3, kNaN},
        {"creating at the maximum", {0, 10, 20}, 10, 3, {{AutoCreate, 35}}, false, 2, 0, 3, kNaN},
        {"switch into an unreached chapter",
         {0, 10},
         kNaN,
         99,
         {{SelectInactive, 0}, {Switch, 12}},
         true,
         1,
         0,
         2,
         kNaN},
        {"no switch inside a reached chapter",
         {0, 10},
         kNaN,
         99,
         {{SelectInactive, 0}, {Switch, 5}},
         false,
         0,
         0,
         2,
         kNaN},
        {"switch a period after the last",
         {0},
         5,
         99,
         {{SelectInactive, 0}, {Switch, 7}},
         true,
         1,
         0,
         2,
         5},
        {"no switch at the maximum",
         {0},
         5,
         1,
         {{SelectInactive, 0}, {Switch, 7}},
         false,
         0,
         0,
         1,
         kNaN},
        {"no automatic chapter before a later one",
         {0, 20},
         5,
         99,
         {{SelectInactive, 0}, {Switch, 8}},
         false,
         0,
         0,
         2,
         kNaN},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TChapter_collection chapters;
        chapters.Setmax_chapters(c.maximum);
        chapters.SetAuto_add_period(c.period);
        AddChapters(chapters, c.starts);
        // Comes after the chapters are added, so that they have their cells and none counts as
        // reached when the first step runs.
        chapters.prepare();
        bool answer = false;
        const Tchapter* chapter = nullptr;
        for (const Step& step : c.steps) {
            // Reset for each step, so that only the last step's answer is compared; the earlier
            // ones just bring the collection into the wanted state.
            answer = false;
            chapter = nullptr;
            Tchapter* run = nullptr;
            switch (step.call) {
            case InNewChapter:
                answer = chapters.InNewChapter(step.time);
                break;
            case SetNext:
                chapter = chapters.SetNext(answer, step.time);
                break;
            case Select:
            case SelectInactive:
                chapter = chapters.Select(step.time, step.call == SelectInactive);
                break;
            case SelectChapter:
            case AutoCreate:
                chapter = chapters.select_chapter(step.time, step.call == AutoCreate);
                // select_chapter also records the time it is asked about as the end of the title.
                EXPECT_EQ(chapters.last_time(), step.time);
                break;
            case Switch:
                // Hands the chapter to switch to back through run, and may append it first: with
                // one chapter at 0 and period 5, time 7 gives a new one at 5.
                answer = chapters.switch_needed(step.time, run);
                chapter = run;
                break;
            }
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(chapter ? chapter->Index() : -1, c.chapter);
        EXPECT_EQ(chapters.Current_Chapter_Index(), c.current);
        // An assertion, because the checks below read the last chapter by this count.
        ASSERT_EQ(chapters.count(), c.count);
        const std::vector<double> starts = Starts(chapters);
        EXPECT_TRUE(std::ranges::is_sorted(starts));
        if (!std::isnan(c.appended)) {
            EXPECT_EQ(starts.back(), c.appended);
            // prepare ran before this chapter existed, so its cell must be given when it is
            // appended.
            EXPECT_EQ(chapters.cell_id(c.count - 1), ChapterCellId(c.count - 1));
        }
    }
}

TEST(ChapterCollectionTest, ReachedChaptersKeepTheirEarliestStart) {
    TChapter_collection chapters;
    AddChapters(chapters, {0, 10});
    chapters.prepare();
    EXPECT_EQ(chapters.Select(10.5, true)->real_start_pts(), 10.5);
    EXPECT_EQ(chapters.Select(12, true)->real_start_pts(), 10.5);
    EXPECT_TRUE(chapters.Chapter(1)->Active());
    EXPECT_FALSE(chapters.Chapter(0)->Active());
}

// The copy takes the name and value of the last chapter and moves its times by the period, so the
// slice from 3 to 5 becomes 13 to 15 while the original keeps its own. What depends on the place
// is worked out anew: label number 2, param 1 and cell 258. The reached start is the 9.9 given to
// SetNext, not the planned 10.
TEST(ChapterCollectionTest, AnAutomaticChapterCopiesTheLastShiftedByThePeriod) {
    TChapter_collection chapters;
    chapters.SetAuto_add_period(10);
    AddChapters(chapters, {0});
    Tchapter& first = *chapters.Chapter(0);
    first.Settext_value("Scene <c>");
    first.Setvalue("intro.mpg");
    TTime_Slice& slice = first.time_slices.Add();
    slice.Setstart_time(3);
    slice.Setend_time(5);
    chapters.prepare();
    bool added = false;
    const Tchapter& copy = *chapters.SetNext(added, 9.9);
    ASSERT_TRUE(added);
    EXPECT_EQ(copy.start_time(), 10);
    EXPECT_EQ(copy.value(), "intro.mpg");
    EXPECT_EQ(copy.final_text_label(), "Scene 2");
    EXPECT_EQ(copy.param(), 1);
    EXPECT_EQ(copy.Cell_Id(), 258);
    EXPECT_EQ(copy.real_start_pts(), 9.9);
    ASSERT_EQ(copy.time_slices.Count(), 1u);
    EXPECT_EQ(copy.time_slices.Fragments(0)->start_time(), 13);
    EXPECT_EQ(copy.time_slices.Fragments(0)->end_time(), 15);
    EXPECT_EQ(first.time_slices.Fragments(0)->start_time(), 3);
}

// Cell, reached start and source position are copied as they are, even where they differ from what
// a new chapter at that place would get.
TEST(ChapterCollectionTest, AssignCopiesAllButTheTitleEnd) {
    TChapter_collection source;
    source.SetAuto_add_period(50);
    source.Setchapter_name_format("Part <c>");
    source.Setmax_chapters(20);
    source.Setlast_time(99);
    AddChapters(source, {0, 30});
    source.Chapter(1)->SetCell_Id(0x205);
    source.Chapter(1)->Setreal_start_pts(31);
    source.Chapter(1)->Setsrc_start_time(7);
    source.Chapter(1)->Settext_value("Finale");

    TChapter_collection copy;
    // Differs from the 99 of the source, so that a copied title end would show.
    copy.Setlast_time(12);
    copy.Assign(source);
    EXPECT_EQ(copy.last_time(), 12);
    EXPECT_EQ(copy.Auto_add_period(), 50);
    EXPECT_EQ(copy.chapter_name_format(), "Part <c>");
    EXPECT_EQ(copy.max_chapters(), 20);
    ASSERT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.Chapter(1)->Cell_Id(), 0x205);
    EXPECT_EQ(copy.Chapter(1)->real_start_pts(), 31);
    EXPECT_EQ(copy.Chapter(1)->start_time(), 30);
    EXPECT_EQ(copy.Chapter(1)->src_start_time(), 7);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(SamePublishedProps(source.Chapter(i), copy.Chapter(i))) << i;
    // The title end is the one difference left, so it is made equal before the whole collections
    // are compared.
    copy.Setlast_time(99);
    EXPECT_TRUE(SamePublishedProps(&source, &copy));
}

TEST(ChapterCollectionTest, StoredTextGivesTheSameChapters) {
    TChapter_collection source;
    source.Setchapter_name_format("Scene <c>");
    source.Setmax_chapters(12);
    AddChapters(source, {0, 42.5});
    // Kept apart from the start at 42.5, so that a load in which the source position merely
    // followed the start would show.
    source.Chapter(1)->Setsrc_start_time(3);
    const std::string text = PersistentToText(source);

    TChapter_collection loaded;
    ASSERT_TRUE(TextToPersistent(loaded, text)) << text;
    EXPECT_EQ(Starts(loaded), Starts(source));
    EXPECT_EQ(loaded.Chapter(1)->src_start_time(), 3);
    // An unset period must come back unset and not as 0.
    EXPECT_TRUE(std::isnan(loaded.Auto_add_period()));
    EXPECT_TRUE(SamePublishedProps(&source, &loaded));
}

// Adds to the page's first block and creates it when the page has none. The graphic gets the
// play-chapter role, and the returned reference lets a caller give it another.
TMenu_Graphic& AddChapterGraphic(TMenu_Scene& page, EGraphicType type, const char* style) {
    if (page.blocks.Count() == 0) page.blocks.Add();
    TMenu_Graphic& graphic = page.blocks.First()->Gfx.Add();
    graphic.SetLocation(ML_PLAY_CHAPTER);
    graphic.Setgfx_type(type);
    graphic.SetStyle(style);
    graphic.Setvalue(type == GT_VIDEO ? "bullet.mpg" : "text");
    graphic.SetBounds(10, 20, 160, 90);
    return graphic;
}

// Text and video looks are handed out separately, each list starting over when it runs out: with
// t0 and t1 the five chapters get t0, t1, t0, t1, t0, while the single v0 goes to all of them. One
// kind of look is enough for the template to apply.
TEST(ChapterCollectionTest, ATemplateGivesTheChaptersTheirLooksInTurn) {
    struct Case {
        const char* name;
        std::vector<const char*> text_styles, video_styles;
        bool applied;
    };
    const Case cases[] = {
        {"texts and a video", {"t0", "t1"}, {"v0"}, true},
        {"a video alone", {}, {"v0"}, true},
        {"texts alone", {"t0", "t1"}, {}, true},
        {"no chapter looks", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tmenu_Template tmpl;
        TMenu_Scene& page = tmpl.pages.Add();
        page.Setstyle(MNUS_CHAPTER);
        for (const char* style : c.text_styles)
            AddChapterGraphic(page, GT_TEXT, style);
        for (const char* style : c.video_styles)
            AddChapterGraphic(page, GT_VIDEO, style);
        // Chapter graphics of other pages and other roles are not looks.
        TMenu_Scene& root = tmpl.pages.Add();
        root.Setstyle(MNUS_ROOT);
        AddChapterGraphic(root, GT_TEXT, "root");
        // Has the right page but the wrong role, while the graphic on the root page has the right
        // role on the wrong page.
        AddChapterGraphic(page, GT_TEXT, "title").SetLocation(ML_PAGE_TITLE);

        TChapter_collection chapters;
        AddChapters(chapters, {0, 10, 20, 30, 40});
        // A wrong value on purpose: afterwards each chapter must read its own index, even when the
        // template has no looks and the call answers false.
        for (int i = 0; i < 5; ++i)
            chapters.Chapter(i)->Setparam(7);
        EXPECT_EQ(chapters.Apply_template(tmpl), c.applied);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const Tchapter& chapter = *chapters.Chapter(i);
            EXPECT_EQ(chapter.param(), i);
            EXPECT_EQ(chapter.Location(), ML_PLAY_CHAPTER);
            // A kind of look the template lacks is switched off in the chapters, so a template of
            // texts alone leaves them without a background.
            EXPECT_EQ(chapter.have_text(), !c.text_styles.empty());
            EXPECT_EQ(chapter.have_bg(), !c.video_styles.empty());
            if (!c.text_styles.empty()) {
                // The fixed 2 is right because each row that has text styles has two of them.
                EXPECT_EQ(chapter.text_style(), c.text_styles[std::size_t(i) % 2]);
                EXPECT_EQ(chapter.text_width(), 160);
                // The style and bounds come from the template but the label stays the chapter's
                // own, whereas the video value below is taken over.
                EXPECT_EQ(chapter.text_value(), "Chapter #<c>");
            }
            if (!c.video_styles.empty()) {
                EXPECT_EQ(chapter.Style(), "v0");
                EXPECT_EQ(chapter.value(), "bullet.mpg");
            }
        }
    }
}

} // namespace chapter_collection_test
} // namespace pelvor
