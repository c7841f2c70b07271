// The authoring front end's settings: chapters from files and periods, what goes into the
// model, and the projects a DVD cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dvd/authoring/dvd_folder_author.h"
#include "foundation/log.h"
#include "tests/common/recording_log.h"
#include "tests/dvd/authoring_model_builder.h"

namespace pelvor::test {
namespace dvd_folder_author_test {

// Only the period is set and the other settings keep their defaults, so a case varies one thing at
// a time.
TDvdAuthorSettings Every(double period) {
    TDvdAuthorSettings settings;
    settings.chapter_period = period;
    return settings;
}

// The times go in as given, unsorted and unchecked, because ordering and refusing them is left to
// the code under test.
TDvdAuthorSettings At(std::vector<double> times) {
    TDvdAuthorSettings settings;
    settings.chapter_times = std::move(times);
    return settings;
}

// The cases bracket the shortest chapter: 3 s before a file at 4 s stays, a full second apart,
// while 3 s before a file at 3.5 s is dropped. The end of the title counts too: 9 of 10 s stays,
// 9.5 and 9.6 do not. The start at 0 is there even with no files and no settings.
TEST(DvdFolderAuthor, ChaptersStartAtEachLaterFileAndTheChosenTimes) {
    const struct {
        const char* name;
        std::vector<double> files;
        double duration;
        TDvdAuthorSettings settings;
        std::vector<double> starts;
    } cases[] = {
        {"none", {}, 10, {}, {0}},
        {"every 3 s", {}, 10, Every(3), {0, 3, 6, 9}},
        {"files and periods", {4}, 10, Every(3), {0, 3, 4, 6, 9}},
        // A period start too close to a file's start gives way to it.
        {"file wins", {3.5}, 10, Every(3), {0, 3.5, 6, 9}},
        {"chosen, unsorted, one past the end", {6}, 10, At({5, 2, 20, 9.5}), {0, 2, 5, 6}},
        {"files only", {2, 4.5}, 6, {}, {0, 2, 4.5}},
        {"a file too short for a chapter", {0.4, 9.6}, 10, {}, {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TitleChapterStarts(c.files, c.duration, c.settings), c.starts) << c.name;

    // A title holds 99 chapters; the files' starts are kept first.
    const std::vector<double> crowded = TitleChapterStarts({150.5}, 300, Every(1));
    // The periods alone would give far more than 99 starts. The file's start takes one place,
    // leaving 98 for 0 to 97 s, so index 97 holds 97 and the last place holds 150.5. The size is
    // asserted first because the next lines index up to 98.
    ASSERT_EQ(crowded.size(), 99u);
    EXPECT_EQ(crowded[97], 97);
    EXPECT_EQ(crowded[98], 150.5);
}

// A title set of two positions: 60 s of video with 5.1 AC-3, then 30 s of video.
void AddTitle(Tinput_titlesets& titles) {
    Tinput_titleset& set = titles.Add();
    AddFile(set, 0, 0, {Video(), Audio("en", kCodecAc3, 6, 48'000, 448'000)});
    AddFile(set, 1, 0, {Video()}, 30'000'000);
    // Mapped once both files are in, so the output already exists when the settings are applied to
    // it.
    set.FileSet().map_dvd_output();
}

TEST(DvdFolderAuthor, SettingsGoIntoEveryTitleSet) {
    Tinput_titlesets titles;
    AddTitle(titles);
    AddTitle(titles);
    TDvdAuthorSettings settings = Every(25);
    settings.pal = false;
    settings.wide = true;
    settings.audio_format = af_ac3_2ch;
    settings.target_size_mb = 100;
    settings.auto_play = true;
    settings.loop = true;
    ASSERT_TRUE(ApplyAuthorSettings(titles, settings));

    EXPECT_TRUE(titles.auto_play);
    EXPECT_TRUE(titles.loop_playback);
    EXPECT_EQ(titles.target_size_mb, 100);
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        const Tinput_titleset& set = *titles.GetSegment(t);
        EXPECT_FALSE(set.Pal());
        EXPECT_TRUE(set.Wide());
        EXPECT_EQ(set.height(), 480);
        // One output stream, although the second file brings no sound of its own.
        ASSERT_EQ(set.output().audio().Count(), 1u);
        const Tbase_output_stream& audio = *set.output().audio().Streams(0);
        EXPECT_EQ(audio.audio_format(), af_ac3_2ch);
        // The source has six channels; the chosen format brings them down to two.
        EXPECT_EQ(audio.channels, 2);
        const TChapter_collection& chapters = set.Chapters();
        // The second file's start (60 s) on the NTSC frame that holds it.
        const double starts[] = {0, 25, 50, 1798 * 1001 / 30000.0, 75};
        // 60 s is 1798.2 frames at 30000/1001, hence frame 1798, about 59.993 s. The period starts
        // are expected unrounded.
        ASSERT_EQ(chapters.Count(), std::size(starts));
        for (int c = 0; c < chapters.count(); ++c)
            EXPECT_NEAR(chapters.Chapter(c)->start_time(), starts[c], 2e-6) << c;
        // 100 MB over 180 s of video, less the sound.
        EXPECT_GT(set.output_video_bitrate(), 3'000'000);
        // Both titles share the target: 800 Mbit over 2 x 90 s is about 4.4 Mbit/s before the
        // sound is taken off.
        EXPECT_LT(set.output_video_bitrate(), 4'600'000);
    }
}

TEST(DvdFolderAuthor, ProjectsADvdCannotHoldAreRefused) {
    // Comparisons with NaN are false, so a plain test for negative or unordered times would not
    // catch it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        int titles;
        bool video;
        TDvdAuthorSettings settings;
        const char* logged;
    } cases[] = {
        {"no title", 0, true, {}, "1 to 99 titles"},
        {"100 titles", 100, true, {}, "1 to 99 titles"},
        {"sound only", 1, false, {}, "no video"},
        {"negative period", 1, true, Every(-2), "Chapter times"},
        {"chapter time not a number", 1, true, At({3, nan}), "Chapter times"},
        {"no room for the video", 1, true,
         [] {
             // 1 MB over a minute leaves roughly 0.13 Mbit/s for picture and sound together.
             TDvdAuthorSettings s;
             s.target_size_mb = 1;
             return s;
         }(),
         "no room"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tinput_titlesets titles;
        for (int t = 0; t < c.titles; ++t) {
            Tinput_titleset& set = titles.Add();
            if (c.video)
                AddFile(set, 0, 0, {Video(), Audio()});
            else
                AddFile(set, 0, 0, {Audio()}, 60'000'000, AVF_AUDIO);
            set.FileSet().map_dvd_output();
        }
        // Created after the titles are built, so the lines looked at come from applying the
        // settings.
        RecordingLog log;
        EXPECT_FALSE(ApplyAuthorSettings(titles, c.settings));
        // Stops the case here when nothing was logged, since back() on an empty list is undefined.
        ASSERT_FALSE(log.Lines().empty());
        EXPECT_NE(log.Lines().back().text.find(c.logged), std::string::npos)
            << log.Lines().back().text;
    }
}

} // namespace dvd_folder_author_test
} // namespace pelvor::test
