// Title sets of the authoring model: output format, durations, removal of files with their
// chapters, copies, the project list, and what they prepare for the menu pages.
#include <gtest/gtest.h>

#include "dvd/authoring/input_titleset.h"
#include "dvd/menu/sample_template.h"
#include "foundation/published_props_compare.h"
#include "tests/dvd/authoring_model_builder.h"

namespace pelvor::test {
namespace authoring_titleset_test {

// The source picks the mode and the TV standard sets the height: 352x240 in a PAL set still means
// SIF but comes out with 288 lines. In the other direction, 352x288 in an NTSC set becomes half D1
// with 480 lines, not SIF with 240. A discarded video does not count, and without one in use the
// result is full D1.
TEST(AuthoringTitleset, AutomaticResolutionFollowsTheFirstVideoInUse) {
    const struct {
        int width, height;
        bool pal, discarded;
        EOutputResolutionMode mode;
        int out_width, out_height;
    } cases[] = {
        {720, 576, true, false, ORM_FULL_D1, 720, 576},
        {704, 576, true, false, ORM_BROADCAST_D1, 704, 576},
        {352, 576, true, false, ORM_HALF_D1, 352, 576},
        {352, 288, true, false, ORM_SIF, 352, 288},
        {352, 240, true, false, ORM_SIF, 352, 288},
        {352, 288, false, false, ORM_HALF_D1, 352, 480},
        {352, 240, false, false, ORM_SIF, 352, 240},
        {352, 288, true, true, ORM_FULL_D1, 720, 576},
    };
    for (const auto& c : cases) {
        Tinput_titleset set;
        set.SetPal(c.pal);
        AddFile(set, 0, 0, {Video(c.width, c.height)}).streams().Getsegment_stream(0)->Discard =
            c.discarded;
        set.Setoutput_resolution(ORM_AUTOMATIC);
        EXPECT_EQ(set.output_resolution(), c.mode) << c.width << "x" << c.height;
        EXPECT_EQ(set.width(), c.out_width) << c.width << "x" << c.height;
        EXPECT_EQ(set.height(), c.out_height) << c.width << "x" << c.height;
    }
}

// Values outside the range are moved to its nearer end instead of being refused, so 5 is stored as
// 2 and -3 as 1.
TEST(AuthoringTitleset, PassCountIsOneOrTwo) {
    const struct { int given, stored; } cases[] = {{5, 2}, {2, 2}, {1, 1}, {0, 1}, {-3, 1}};
    for (const auto& c : cases) {
        Tinput_titleset set;
        set.Setpass_count(c.given);
        EXPECT_EQ(set.pass_count(), c.stored) << c.given;
    }
}

// Minutes are rounded to the nearest, so 89:40 shows as 90 and 89:20 as 89. Ten seconds would
// round to zero and is raised to one, and an unknown duration ends up at one minute as well.
TEST(AuthoringTitleset, DisplayTitleRoundsToWholeMinutesOfAtLeastOne) {
    const struct {
        std::int64_t duration;
        const char* text;
    } cases[] = {
        {10'000'000, "Titleset #1 - ~1 min. File: \"movie\""},
        {(89 * 60 + 40) * 1'000'000LL, "Titleset #1 - ~90 min. File: \"movie\""},
        {(89 * 60 + 20) * 1'000'000LL, "Titleset #1 - ~89 min. File: \"movie\""},
        {kNoTime, "Titleset #1 - ~1 min. File: \"movie\""},
    };
    for (const auto& c : cases) {
        Tinput_titlesets list;
        // The set is created in a list because the title shows its number there, counted from one.
        Tinput_titleset& set = list.Add();
        AddFile(set, 0, 0, {Video()}, c.duration);
        set.title_menu().Settext_value("movie");
        EXPECT_EQ(set.DisplayTitle(), c.text);
    }
}

// A file of unknown length adds nothing, so the total is 30 + 20 = 50 seconds. The subtitle file
// plays beside the video at position 2, and its 90 seconds must not lengthen the total either.
TEST(AuthoringTitleset, UnknownDurationsCountAsNone) {
    Tinput_titlesets list;
    Tinput_titleset& set = list.Add();
    AddFile(set, 0, 0, {Video()}, 30'000'000);
    AddFile(set, 1, 0, {Video()}, kNoTime);
    AddFile(set, 2, 0, {Video()}, 20'000'000);
    AddFile(set, 2, 1, {Subtitle()}, 90'000'000, AVF_SUBTITLE);
    EXPECT_EQ(set.FileSet().TotalDuration(), 50'000'000);
    // The same total in days, the unit of date-time values: 50 seconds divided by the 86'400
    // seconds of a day.
    EXPECT_DOUBLE_EQ(set.FileSet().TotalDtDuration(), 50.0 / 86'400);
    EXPECT_DOUBLE_EQ(set.duration(), 50.0);
    EXPECT_EQ(list.Total_Duration(), 50'000'000);
    // Position 1 has no known length, so position 2 starts right after the 30 seconds of position
    // 0.
    EXPECT_EQ(set.FileSet().GetFiles(2)->pos_start_time(), 30'000'000);
}

// Each position lasts 60 seconds, so the middle one covers 60 to 120. Removing it deletes the
// chapters at 70 and 100 and moves the one at 130 back by a minute, to 70. If another file still
// fills the position, the timeline keeps its length and all the chapters stay as they are.
TEST(AuthoringTitleset, RemovingTheOnlyFileOfAPositionTakesItsChapters) {
    const struct {
        const char* name;
        bool second_file_at_middle;
        std::vector<double> starts;
    } cases[] = {
        {"alone", false, {0, 30, 70}},
        {"beside another", true, {0, 30, 70, 100, 130}},
    };
    for (const auto& c : cases) {
        Tinput_titleset set;
        AddFile(set, 0, 0, {Video()});
        AddFile(set, 1, 0, {Video()});
        AddFile(set, 2, 0, {Video()});
        // The added audio file shares position 1 in another queue, which is what keeps that
        // position alive after the removal.
        if (c.second_file_at_middle) AddFile(set, 1, 1, {Audio()}, 60'000'000, AVF_AUDIO);
        for (double start : {0.0, 30.0, 70.0, 100.0, 130.0})
            set.Chapters().Add_New_Chapter(start);
        set.FileSet().Remove_file(1);
        std::vector<double> starts;
        for (int i = 0; i < set.Chapters().count(); ++i)
            starts.push_back(set.Chapters().Chapter(i)->start_time());
        EXPECT_EQ(starts, c.starts) << c.name;
    }
}

// Picture settings refer to a video by its stream_uid. Once the file is gone that id leads
// nowhere, so the entry has to leave with it.
TEST(AuthoringTitleset, RemovingTheLastFileTakesItsPictureSettings) {
    Tinput_titleset set;
    Tinput_file& file = AddFile(set, 0, 0, {Video()});
    TImageProcessing defaults;
    set.img_processings().add_processor(file.streams().Getsegment_stream(0)->stream_uid, defaults,
                                        false);
    set.FileSet().Remove_file(0);
    EXPECT_EQ(set.img_processings().Count(), 0u);
}

// Two files go: the one whose single stream is discarded and the one that has no streams at all.
// The count returned covers both, and the file that stays keeps its two streams.
TEST(AuthoringTitleset, UnusedFilesAreRemoved) {
    Tinput_titlesets list;
    Tinput_titleset& set = list.Add();
    AddFile(set, 0, 0, {Video(), Audio()});
    Tinput_file& unused = AddFile(set, 0, 1, {Audio()}, 60'000'000, AVF_AUDIO);
    AddFile(set, 0, 2, {}, 60'000'000, AVF_AUDIO);
    set.FileSet().map_dvd_output();
    // Set after the mapping, so the stream was already considered for output when it was
    // discarded. The flag alone has to be enough for remove_unused, without another mapping in
    // between.
    unused.streams().Getsegment_stream(0)->Discard = true;
    EXPECT_EQ(list.remove_unused(), 2);
    ASSERT_EQ(set.FileSet().Count(), 1u);
    EXPECT_EQ(set.FileSet().GetFiles(0)->base_stream_count(), 2);
}

// A copy keeps the stream ids but needs links of its own: its streams must lead to outputs owned
// by the copy, and those outputs back to the same streams. A pointer left over from the original
// would pass a comparison of values, so the links are followed here one by one.
TEST(AuthoringTitleset, ACopyHasTheSameValuesAndItsOwnStreams) {
    // Held by pointer so that it can be destroyed in the middle of the test, while the copy lives
    // on.
    auto original = std::make_unique<Tinput_titleset>();
    AddFile(*original, 0, 0, {Video(), Audio("en"), Subtitle("fr")});
    AddFile(*original, 1, 0, {Video(), Audio("en")});
    original->FileSet().map_dvd_output();
    original->output().audio().Streams(0)->Setthumb_label("Original sound");
    original->Chapters().Add_New_Chapter(12);
    original->Setpass_count(2);

    Tinput_titleset copy;
    copy.Assign(*original);
    EXPECT_TRUE(SamePublishedProps(original.get(), &copy));
    for (int i = 0; i < copy.input_stream_count(); ++i) {
        const Tinput_stream* s = copy.getinput_stream(i);
        EXPECT_EQ(s->stream_uid, original->getinput_stream(i)->stream_uid);
        ASSERT_NE(s->output_stream(), nullptr);
        EXPECT_EQ(s->output_stream()->Streams()->Owner(), &copy.output());
        // The round trip from stream to output and back uses the position of the stream's file,
        // since that is the slot it feeds.
        EXPECT_EQ(s->output_stream()->input_at(s->container()->Queue_Pos()), s);
    }
    // From here on the copy stands alone. The checks that follow read its links and labels, and
    // removing a file changes them, none of which may touch the destroyed original.
    original.reset();
    EXPECT_TRUE(copy.output().Is_GapLess());
    EXPECT_EQ(copy.output().audio().Streams(0)->thumb_label(), "Original sound");
    copy.FileSet().Remove_file(0);
    EXPECT_FALSE(copy.output().Is_GapLess());
}

// The two lists are matched by index, so they must hold the same streams in the same order. Each
// output then swaps old[i] for updated[i]; the new stream gains the link and the old one loses it.
TEST(AuthoringTitleset, RemappedOutputsPointAtTheUpdatedStreams) {
    // Declared before set and therefore destroyed after it. At the end the outputs of set point at
    // streams that belong to copy, so those streams have to outlive the outputs.
    Tinput_titleset copy;
    Tinput_titleset set;
    AddFile(set, 0, 0, {Video(), Audio()});
    AddFile(set, 1, 0, {Video(), Audio()});
    set.FileSet().map_dvd_output();
    copy.FileSet().Assign(set.FileSet());
    std::vector<TBase_stream*> old, updated;
    set.FileSet().list_all_streams(old);
    copy.FileSet().list_all_streams(updated);
    set.output().remap_input_streams(old, updated);
    // The lists run file by file: video and audio of the first file are entries 0 and 1, those of
    // the second are 2 and 3. Entry 3 is thus the audio at position 1.
    EXPECT_EQ(set.output().audio().Streams(0)->input_at(1), updated[3]);
    EXPECT_EQ(set.output().video().Streams(0)->input_at(0), updated[0]);
    EXPECT_EQ(updated[3]->output_stream(), set.output().audio().Streams(0));
    EXPECT_EQ(old[3]->output_stream(), nullptr);
    EXPECT_TRUE(set.output().Is_GapLess());
}

// The setting at position 1 gets the id of the video there, although an audio stream comes first
// in that file. Position 3 has no file, so its setting stays unassigned and is not counted.
TEST(AuthoringTitleset, PictureSettingsWithoutAStreamTakeTheVideoOfTheirPosition) {
    Tinput_titleset set;
    AddFile(set, 0, 0, {Video()});
    const Tinput_file& second = AddFile(set, 1, 0, {Audio(), Video()});
    TImageProcessing& unassigned = set.img_processings().Add();
    unassigned.set_Queue_Pos(1);
    set.img_processings().Add().set_Queue_Pos(3);
    EXPECT_EQ(set.fix_stream_uid(), 1);
    EXPECT_EQ(unassigned.stream_uid(), second.streams().Getsegment_stream(1)->stream_uid);
    // A second run finds nothing more to assign. The setting at position 3 is still open but must
    // not be reported as repaired.
    EXPECT_EQ(set.fix_stream_uid(), 0);
}

// Values return to their defaults as well as lists being emptied: the pass count goes back to 1
// and the title loses both its text and the flag that says it has one.
TEST(AuthoringTitleset, ClearEmptiesEverything) {
    Tinput_titleset set;
    AddFile(set, 0, 0, {Video(), Audio()});
    set.FileSet().map_dvd_output();
    set.Chapters().Add_New_Chapter(5);
    set.Setpass_count(2);
    set.title_menu().Settext_value("Title");
    set.title_menu().Sethave_text(true);
    set.Clear();
    EXPECT_EQ(set.FileSet().Count(), 0u);
    EXPECT_EQ(set.output().audio().Count(), 0u);
    EXPECT_EQ(set.Chapters().count(), 0);
    EXPECT_EQ(set.pass_count(), 1);
    EXPECT_EQ(set.title_menu().text_value(), "");
    EXPECT_FALSE(set.title_menu().have_text());
}

// Switching a stream off maps the outputs anew, which would lose what the user set on them. Label
// and default mark are carried over in both cases, but the audio format is carried over just for a
// set outside a list. Inside one, the project's audio_format is applied again and replaces it.
TEST(AuthoringTitleset, RemappingKeepsLabelsAndAudioSettings) {
    const struct {
        const char* name;
        bool in_list;
        e_audio_format expected;
    } cases[] = {
        {"own settings kept", false, af_ac3_2ch},
        {"project settings given back", true, af_mpeg_2ch},
    };
    for (const auto& c : cases) {
        Tinput_titlesets list;
        list.audio_format = af_mpeg_2ch;
        // Owns the set when it is not part of a list. It is declared outside the expression below
        // so that the reference stays valid until the end of the iteration.
        std::unique_ptr<Tinput_titleset> alone;
        Tinput_titleset& set =
            c.in_list ? list.Add() : *(alone = std::make_unique<Tinput_titleset>());
        Tinput_file& file =
            AddFile(set, 0, 0, {Video(), Audio("en"), Subtitle("fr"), Subtitle("de")});
        set.FileSet().map_dvd_output();
        Tbase_output_stream& audio = *set.output().audio().Streams(0);
        audio.Setthumb_label("Commentary");
        audio.Setaudio_format(af_ac3_2ch);
        audio.Setdefault_stream(true);

        // The result tells whether anything changed: the first call switches the French subtitle
        // off, and the same request again returns false.
        EXPECT_TRUE(set.Enable_by_input(file.streams().Getsegment_stream(2), false));
        EXPECT_FALSE(set.Enable_by_input(file.streams().Getsegment_stream(2), false))
            << "nothing to change";
        // Fetched again rather than reusing the earlier reference, because the remapping may have
        // put another object in its place.
        const Tbase_output_stream& remapped = *set.output().audio().Streams(0);
        EXPECT_EQ(remapped.thumb_label(), "Commentary") << c.name;
        EXPECT_TRUE(remapped.user_thumb) << c.name;
        EXPECT_TRUE(remapped.default_stream()) << c.name;
        EXPECT_EQ(remapped.audio_format(), c.expected) << c.name;
        EXPECT_EQ(set.output().subtitle().Count(), 1u);
        // The German subtitle moves up into the freed first place, so its code is now 0x20.
        EXPECT_EQ(file.streams().Getsegment_stream(3)->dest_stream_index, 0x20);
    }
}

// A default is kept as a choice of stream, not of number. Disabling output 0 makes the German
// audio move from index 2 to 1, and the default goes with it. The subtitle default is untouched by
// a change among the audio outputs, and a null output is answered with false.
TEST(AuthoringTitleset, DisablingAnOutputKeepsTheDefaultsRight) {
    Tinput_titlesets list;
    Tinput_titleset& set = list.Add();
    Tinput_file& file =
        AddFile(set, 0, 0, {Video(), Audio("en"), Audio("fr"), Audio("de"), Subtitle("en")});
    set.FileSet().map_dvd_output();
    set.output().audio().Setdefault_stream_index(2);
    set.output().subtitle().Setdefault_stream_index(0);
    EXPECT_FALSE(set.Disable_output(nullptr));
    EXPECT_TRUE(set.Disable_output(set.output().audio().Streams(0)));
    // Disabling works through the source: its stream is marked as discarded, so a later mapping
    // leaves it out too.
    EXPECT_TRUE(file.streams().Getsegment_stream(1)->Discard);
    ASSERT_EQ(set.output().audio().Count(), 2u);
    EXPECT_EQ(set.output().audio().default_stream_index(), 1);
    EXPECT_EQ(set.output().audio().default_stream_language(), "de");
    EXPECT_EQ(set.output().subtitle().default_stream_index(), 0);
}

// The preset differs on the two sides before the copy, so its check would fail if Assign took it
// over with the other project values.
TEST(AuthoringTitlesets, ProjectChoicesCopyButThePresetStays) {
    Tinput_titlesets source;
    source.SetProject_Name("Holidays");
    source.audio_format = af_ac3_6ch;
    source.default_audio_language = "fr";
    source.target_size_mb = 8000;
    source.video_encoder_preset = VEP_LONG_PROJECT;
    AddFile(source.Add(), 0, 0, {Video(), Audio()});
    Tinput_titlesets copy;
    copy.video_encoder_preset = VEP_SHORT_PROJECT;
    copy.Assign(source);
    EXPECT_EQ(copy.video_encoder_preset, VEP_SHORT_PROJECT);
    EXPECT_EQ(copy.Project_Name(), "Holidays");
    EXPECT_TRUE(copy.project_name_changed);
    EXPECT_EQ(copy.audio_format, af_ac3_6ch);
    EXPECT_EQ(copy.default_audio_language, "fr");
    EXPECT_EQ(copy.target_size_mb, 8000);
    ASSERT_EQ(copy.Count(), 1u);
    // Reached through the copied list, this shows that the files and streams inside the title set
    // came along, not just the set itself.
    EXPECT_EQ(copy.GetSegment(0)->input_stream_count(), 2);
}

// The name belongs to the project as a whole, so it stays while one title set is left and is
// emptied with the last. Index 0 is used twice because the remaining set moves up.
TEST(AuthoringTitlesets, DeletingTheLastTitleSetEmptiesTheProjectName) {
    Tinput_titlesets list;
    list.SetProject_Name("Trip");
    list.Add();
    list.Add();
    list.Remove_titleset(0);
    EXPECT_EQ(list.Project_Name(), "Trip");
    list.Remove_titleset(0);
    EXPECT_EQ(list.Project_Name(), "");
    EXPECT_TRUE(list.project_name_changed);
}

// Equal indexes and an index past the end are refused. With three sets 3 is already outside, and
// the order is unchanged when the valid call follows. The sets are compared by address, so the
// objects themselves change places and pointers to them stay good.
TEST(AuthoringTitlesets, ExchangeSwapsTwoTitleSets) {
    Tinput_titlesets list;
    Tinput_titleset* sets[3] = {&list.Add(), &list.Add(), &list.Add()};
    EXPECT_FALSE(list.Exchange(1, 1));
    EXPECT_FALSE(list.Exchange(0, 3));
    EXPECT_TRUE(list.Exchange(2, 0));
    EXPECT_EQ(list.GetSegment(0), sets[2]);
    EXPECT_EQ(list.GetSegment(1), sets[1]);
    EXPECT_EQ(list.GetSegment(2), sets[0]);
}

// A title page with three customizable episode texts, one fixed one and two videos.
std::unique_ptr<Tmenu_Template> TitlePageTemplate() {
    auto tmpl = std::make_unique<Tmenu_Template>();
    TMenu_Scene& page = tmpl->pages.Add();
    page.Setstyle(MNUS_TITLE);
    TMenu_Block& block = page.blocks.Add();
    // The fixed text sits between A and B on purpose: if it were counted, the title set with index
    // 1 would get it instead of B.
    const struct {
        EGraphicType type;
        const char* value;
        bool customizable;
    } graphics[] = {{GT_TEXT, "A", true}, {GT_TEXT, "fixed", false},   {GT_TEXT, "B", true},
                    {GT_TEXT, "C", true}, {GT_VIDEO, "bg0.mpg", true}, {GT_VIDEO, "bg1.mpg", true}};
    for (const auto& g : graphics) {
        TMenu_Graphic& graphic = block.Gfx.Add();
        graphic.Setgfx_type(g.type);
        graphic.SetLocation(ML_PLAY_EPISODE);
        graphic.Setvalue(g.value);
        // Made from the value, so a test can tell that text and style were taken from the same
        // graphic.
        graphic.SetStyle(std::string("style ") + g.value);
        graphic.Setcustomizable(g.customizable);
    }
    return tmpl;
}

// The index of the title set, modulo the number of customizable graphics of a type, selects the
// look. Texts and videos are counted apart: index 4 gives 4 mod 3 = 1, which is B, and 4 mod 2 =
// 0, which is bg0.mpg.
TEST(AuthoringMenus, TitleLooksAreTakenInTurn) {
    const auto tmpl = TitlePageTemplate();
    Tinput_titlesets list;
    for (int i = 0; i < 5; ++i)
        list.Add();
    const struct {
        int index;
        const char* text;
        const char* video;
    } cases[] = {{0, "A", "bg0.mpg"}, {1, "B", "bg1.mpg"}, {4, "B", "bg0.mpg"}};
    for (const auto& c : cases) {
        Tinput_titleset& set = *list.GetSegment(c.index);
        set.apply_title_template(*tmpl);
        const TChapter_customizer& menu = set.title_menu();
        EXPECT_TRUE(menu.have_text()) << c.index;
        EXPECT_EQ(menu.text_value(), c.text) << c.index;
        EXPECT_EQ(menu.text_style(), std::string("style ") + c.text) << c.index;
        EXPECT_TRUE(menu.have_bg()) << c.index;
        EXPECT_EQ(menu.value(), c.video) << c.index;
        EXPECT_EQ(menu.param(), c.index);
        EXPECT_EQ(menu.Location(), ML_PLAY_EPISODE);
        EXPECT_EQ(menu.menu_style(), MNUS_TITLE);
    }
    Tmenu_Template empty;
    Tinput_titleset& set = *list.GetSegment(2);
    // Both flags are raised by hand first, so finding them false afterwards shows that a template
    // without a title page clears them.
    set.title_menu().Sethave_text(true);
    set.title_menu().Sethave_bg(true);
    set.apply_title_template(empty);
    EXPECT_FALSE(set.title_menu().have_text());
    EXPECT_FALSE(set.title_menu().have_bg());
}

// A chapter without a video of its own takes the file of the title set and the chapter's start as
// the place in it. One that already has a value keeps it. Stream names come from the thumb label,
// so the user's "Commentary" replaces the description of the second audio stream.
TEST(AuthoringMenus, MenuContentOfATitleSet) {
    Tinput_titleset set;
    AddFile(set, 0, 0, {Video(), Audio("en"), Audio("fr"), Subtitle("de")}).file_name = "main.mkv";
    set.FileSet().map_dvd_output();
    set.output().audio().Streams(1)->Setthumb_label("Commentary");
    set.title_menu().Settext_value("Main feature");

    TChapter_collection chapters;
    chapters.Add_New_Chapter(0);
    chapters.Add_New_Chapter(12.5)->Setvalue("extra.mkv");
    chapters.Add_New_Chapter(40);
    TChapter_collection titles;
    // The "stale" entry must be gone afterwards: the lists are replaced, not added to.
    std::vector<std::string> audio{"stale"}, subtitles;
    set.fill_DVDMenu_customizations(&titles, chapters, audio, subtitles);

    const struct {
        const char* value;
        double src_start;
    } expected[] = {{"main.mkv", 0}, {"extra.mkv", 12.5}, {"main.mkv", 40}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(chapters.Chapter(i)->Active()) << i;
        EXPECT_EQ(chapters.Chapter(i)->value(), expected[i].value) << i;
        EXPECT_EQ(chapters.Chapter(i)->src_start_time(), expected[i].src_start) << i;
    }
    // Asserted before use, as the lines below read chapter 0. The title set adds one entry for
    // itself, with its file as the video and its title text as the caption.
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles.Chapter(0)->value(), "main.mkv");
    EXPECT_EQ(titles.Chapter(0)->text_value(), "Main feature");
    EXPECT_EQ(audio, (std::vector<std::string>{"English, AC3, 2 ch.", "Commentary"}));
    EXPECT_EQ(subtitles, (std::vector<std::string>{"German"}));
}

// Without a template the estimate is exactly zero, so no menu time is planned. With one and a
// single title set, the whole estimate falls to that set, and its menu_duration must equal the
// total.
TEST(AuthoringMenus, NoTemplateMeansNoMenuTime) {
    Tinput_titlesets list;
    AddFile(list.Add(), 0, 0, {Video(), Audio()});
    EXPECT_EQ(list.estimate_menu_duration(), 0);
    list.Setmenu_template(BuildSampleMenuTemplate(false).get());
    const double total = list.estimate_menu_duration();
    EXPECT_GT(total, 0);
    EXPECT_EQ(list.GetSegment(0)->menu_duration(), total);
}

} // namespace authoring_titleset_test
} // namespace pelvor::test
