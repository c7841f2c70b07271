// Source files and streams of the authoring model: the grid of positions and queues, the
// choice of the best stream, information rows and frame rates.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "dvd/authoring/input_titleset.h"
#include "tests/dvd/authoring_model_builder.h"

namespace pelvor::test {
namespace authoring_files_test {

TEST(AuthoringFiles, FramesPerSecondFromTheAverageElseTheBaseRate) {
    // A usable average wins over the base rate, so 25 is taken and not 50. A zero numerator or
    // denominator sends the choice to the base rate, and two unusable rates give 0. A rate of 240
    // is rejected with 0, while 120 still passes.
    const struct {
        AVRational average, base;
        double fps;
    } cases[] = {
        {{25, 1}, {50, 1}, 25},  {{0, 0}, {30000, 1001}, 30000.0 / 1001},
        {{0, 1}, {24, 1}, 24},   {{0, 0}, {0, 0}, 0},
        {{240, 1}, {240, 1}, 0}, {{120, 1}, {0, 0}, 120},
    };
    for (const auto& c : cases) {
        // The function reads its rates from the stream alone, so a zeroed structure does and no
        // file has to be opened.
        AVStream stream{};
        stream.avg_frame_rate = c.average;
        stream.r_frame_rate = c.base;
        EXPECT_DOUBLE_EQ(StreamFramesPerSecond(stream), c.fps) << c.average.num;
    }
}

TEST(AuthoringFiles, FixPositionsClosesGapsAndChecksTheGrid) {
    // Positions 2 and 5 close up to 0 and 1, and queue 3 becomes queue 0, while subtitle files
    // keep their queue of -1. The result is false when a position lacks video in its first queue
    // or when positions hold different numbers of files.
    const struct {
        const char* name;
        std::vector<std::tuple<int, int, EAVFileType>> files; // position, queue, kind
        bool playable;
        std::vector<std::pair<int, int>> fixed; // position, queue afterwards
    } cases[] = {
        {"gaps closed",
         {{2, 3, AVF_AUDIOVIDEO}, {5, 3, AVF_VIDEO}, {2, -1, AVF_SUBTITLE}, {5, -1, AVF_SUBTITLE}},
         true,
         {{0, 0}, {1, 0}, {0, -1}, {1, -1}}},
        {"no video first", {{0, 0, AVF_AUDIO}, {1, 0, AVF_VIDEO}}, false, {{0, 0}, {1, 0}}},
        {"uneven positions",
         {{0, 0, AVF_VIDEO}, {0, 1, AVF_AUDIO}, {1, 0, AVF_VIDEO}},
         false,
         {{0, 0}, {0, 1}, {1, 0}}},
        {"later position without video",
         {{0, 0, AVF_VIDEO}, {1, 0, AVF_AUDIO}},
         false,
         {{0, 0}, {1, 0}}},
    };
    for (const auto& c : cases) {
        // The files get no streams, so the verdict rests on the file kind passed in.
        Tinput_titleset set;
        for (const auto& [pos, queue, kind] : c.files)
            AddFile(set, pos, queue, {}, 60'000'000, kind);
        EXPECT_EQ(set.FileSet().fix_positions(), c.playable) << c.name;
        for (std::size_t i = 0; i < c.fixed.size(); ++i) {
            // Files keep the index they were added at, even after renumbering, so the expected
            // pairs line up with the input list.
            const Tinput_file& file = *set.FileSet().GetFiles(static_cast<int>(i));
            EXPECT_EQ(file.Queue_Pos(), c.fixed[i].first) << c.name << " " << i;
            EXPECT_EQ(file.Queue_ID, c.fixed[i].second) << c.name << " " << i;
        }
    }
}

TEST(AuthoringFiles, QueuesAndPositionsAnswerTheirFiles) {
    Tinput_titleset set;
    Tinput_file& a0 = AddFile(set, 0, 0, {Video()});
    Tinput_file& b0 = AddFile(set, 0, 1, {Audio()}, 50'000'000, AVF_AUDIO);
    Tinput_file& a2 = AddFile(set, 2, 0, {Video()});
    // Position 1 is added after position 2 on purpose: the checks below tell lookups that go by
    // position from those that go by the order of adding.
    Tinput_file& a1 = AddFile(set, 1, 0, {Video()});
    const Tinput_files& files = set.FileSet();
    EXPECT_EQ(a0.next_file(), &a1);
    EXPECT_EQ(a1.next_file(), &a2);
    EXPECT_EQ(a2.next_file(), nullptr);
    EXPECT_EQ(b0.next_file(), nullptr);
    EXPECT_EQ(files.pos_count(), 3);
    EXPECT_EQ(files.id_count(), 2);
    EXPECT_EQ(files.max_av_file_count_at_pos(), 2);
    EXPECT_EQ(files.max_av_file_count_at_id(), 3);
    EXPECT_EQ(files.Getav_file_at_posid(0, 1), &b0);
    // The index counts in the order of adding: queue 0 holds a0, a2 and a1, so index 2 is a1
    // although its position is 1.
    EXPECT_EQ(files.Getav_file_at_id(0, 2), &a1);
    // Position 0 already uses queues 0 and 1, so 2 is free next; position 1 uses queue 0 alone, so
    // 1 is.
    EXPECT_EQ(a0.Next_Queue_ID(), 2);
    EXPECT_EQ(a1.Next_Queue_ID(), 1);
    std::vector<TBase_av_file*> ending;
    // A file ends its queue when next_file finds none; the list comes in queue order, a2 for queue
    // 0 and b0 for queue 1.
    EXPECT_EQ(files.list_ending(ending), 2);
    EXPECT_EQ(ending, (std::vector<TBase_av_file*>{&a2, &b0}));
    std::vector<TBase_av_file*> queue;
    // Here the queue comes sorted by position, unlike the lookup by index above.
    set.FileSet().list_at_id(0, &queue, true);
    EXPECT_EQ(queue, (std::vector<TBase_av_file*>{&a0, &a1, &a2}));
    // Whole positions trade places: a0 and b0 move to 2 and a2 to 0, which makes the three files
    // returned as moved.
    EXPECT_EQ(set.FileSet().Swap_Queue_Pos(0, 2), 3);
    EXPECT_EQ(a0.Queue_Pos(), 2);
    EXPECT_EQ(b0.Queue_Pos(), 2);
    EXPECT_EQ(a2.Queue_Pos(), 0);
}

TEST(AuthoringFiles, TheBestStreamIsTheLargerPictureOrTheRicherSound) {
    // Picture area decides first, 414,720 pixels against 101,376, and the pixel format settles a
    // tie. Full equality answers false, so the stream already chosen stays. Streams of different
    // kinds do not compete, and the candidate counts as better.
    const struct {
        const char* name;
        StreamSpec candidate, best;
        int candidate_pix_fmt, best_pix_fmt;
        bool better;
    } cases[] = {
        {"more pixels", Video(720, 576), Video(352, 288), 0, 0, true},
        {"fewer pixels", Video(352, 288), Video(720, 576), 0, 0, false},
        {"same pixels, 4:2:0 over 4:2:2", Video(720, 576), Video(720, 576), 0, 4, true},
        {"same pixels, same format", Video(720, 576), Video(720, 576), 0, 0, false},
        {"more channels", Audio("", kCodecAc3, 6), Audio("", kCodecAc3, 2), -1, -1, true},
        {"higher rate", Audio("", kCodecAc3, 2, 48'000), Audio("", kCodecAc3, 2, 44'100), -1, -1,
         true},
        {"same sound", Audio(), Audio(), -1, -1, false},
        {"another kind", Audio(), Video(), -1, 0, true},
    };
    for (const auto& c : cases) {
        Tinput_titleset set;
        Tinput_file& file = AddFile(set, 0, 0, {c.candidate, c.best});
        Tinput_stream& candidate = *file.streams().Getsegment_stream(0);
        Tinput_stream& best = *file.streams().Getsegment_stream(1);
        candidate.pix_fmt = c.candidate_pix_fmt;
        best.pix_fmt = c.best_pix_fmt;
        EXPECT_EQ(candidate.Better_Than(&best), c.better) << c.name;
        // With no best stream yet, any of these candidates wins, which lets a search start from
        // null.
        EXPECT_TRUE(candidate.Better_Than(nullptr)) << c.name;
    }
}

TEST(AuthoringFiles, InformationRowsByFileKind) {
    // Fixed rows come first, then a row for each stream numbered from 100. An audio file leaves
    // out rows 1, 3 and 4, a subtitle file rows 1 and 3, so a row number alone does not tell its
    // meaning.
    const struct {
        EAVFileType kind;
        std::vector<int> types; // of rows 0 .. fixed rows + 1 (two streams)
    } cases[] = {
        {AVF_AUDIOVIDEO, {0, 1, 2, 3, 4, 5, 100, 101}},
        {AVF_VIDEO, {0, 1, 2, 3, 4, 5, 100, 101}},
        {AVF_AUDIO, {0, 2, 5, 100, 101}},
        {AVF_SUBTITLE, {0, 2, 4, 5, 100, 101}},
    };
    for (const auto& c : cases) {
        Tinput_titleset set;
        Tinput_file& file = AddFile(set, 0, 0, {Video(), Audio()}, 3'723'456'000, c.kind);
        ASSERT_EQ(file.Stream_info_count(), static_cast<int>(c.types.size())) << c.kind;
        for (int row = 0; row < file.Stream_info_count(); ++row)
            EXPECT_EQ(file.getStream_info_type(row), c.types[static_cast<std::size_t>(row)])
                << c.kind << " row " << row;
        // The two streams fill the last rows. For an audio file the five rows split into three
        // fixed ones and two streams, so row 4 is the second stream; a fixed row or a row past the
        // end gives null.
        const int fixed = file.Stream_info_count() - 2;
        EXPECT_EQ(file.getstream_by_info_index(fixed + 1), file.streams().Getsegment_stream(1));
        EXPECT_EQ(file.getstream_by_info_index(fixed + 2), nullptr);
        EXPECT_EQ(file.getstream_by_info_index(fixed - 1), nullptr);
    }
}

TEST(AuthoringFiles, InformationValues) {
    Tinput_titleset set;
    // The duration is 3,723.456 seconds, which is 1 hour, 2 minutes and 3.456 seconds.
    Tinput_file& file = AddFile(set, 0, 0, {Video(), Audio()}, 3'723'456'000);
    file.file_type = "matroska,webm";
    file.frame_rate = 25;
    file.aspect_ratio = 4.0 / 3;
    // Offset and delay are added and shown in milliseconds: 40,000 and 1,500,000 microseconds make
    // 1540 in row kind 101.
    file.streams().Getsegment_stream(1)->Pts_Offset = 40'000;
    file.streams().Getsegment_stream(1)->delay = 1'500'000;
    const struct {
        int kind;
        const char* text;
    } cases[] = {
        {0, "matroska,webm"},
        {1, "25.00"},
        {2, "01:02:03.456"},
        {3, "1.33 (4:3)"},
        {4, "0"},
        {5, "2"},
        {100, "0"},
        {101, "1540"},
        {102, ""},
        {6, ""},
    };
    // Kinds 102 and 6 match neither a stream nor a fixed row and give empty text.
    for (const auto& c : cases)
        EXPECT_EQ(file.getstream_info_value(c.kind), c.text) << c.kind;
    file.aspect_ratio = 16.0 / 9;
    EXPECT_EQ(file.getstream_info_value(3), "1.78 (16:9)");
}

} // namespace authoring_files_test
} // namespace pelvor::test
