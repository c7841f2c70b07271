// The project's modes and defaults, its image file name, its totals and the media player
// plug-in.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/burn_sources.h"
#include "drives/device/write_speed_text.h"
#include "foundation/sibling_programs.h"
#include "tests/app/project_fixture.h"
#include "tests/common/recording_log.h"

namespace pelvor::test {
namespace project_test {

namespace fs = std::filesystem;

// Checks a project's observable state against the settings and the files put into it. The tests
// set a mode, add source files through list lines or single entries, and then compare titles,
// speeds, file filters, notifications or sizes. The size tests go furthest: they turn the project
// into an image tree and hold the project's own measure against a written image or a fresh layout.
// The media player tests use a fixture of their own, which puts dummy player files on disk before
// the project looks for them.
struct ModeDefaults {
    std::uint8_t Mode;
    const char* Title;
    char Writer;
    const char* Speed;
    std::int32_t SectorSize;
};

TEST_F(ProjectTest, EachModeHasItsTitleWriterSpeedAndSectorSize) {
    // Three different letters and three different speeds, so a mode that reads the wrong setting
    // shows up in the table below.
    settings_->Be_DefaultDataWriter = 'D';
    settings_->Be_DefaultAudioWriter = 'E';
    settings_->Be_DefaultVideoWriter = 'F';
    settings_->Be_TargetCdFloatingSpeed = 8.0f;
    settings_->Be_TargetDvdFloatingSpeed = 2.4f;
    settings_->Be_TargetBdFloatingSpeed = 2.0f;
    // MP3 projects take the audio writer and the CD speed but 2048-byte sectors, as their discs
    // hold files; the audio CD alone has 2352. Multisession and no mode have no default writer,
    // written as 0, and no mode falls back to "4x" whatever the settings say.
    const ModeDefaults cases[] = {
        {PM_Data, "Data project", 'D', "2.4x", 2048},
        {PM_AudioCD, "Audio CD project", 'E', "8.0x", 2352},
        {PM_DVDVideo, "DVD Video project", 'F', "2.4x", 2048},
        {PM_BluRay, "Blu-ray Video project", 'F', "2.0x", 2048},
        {PM_MP3, "Audio MP3 project", 'E', "8.0x", 2048},
        {PM_CreateISO, "Create a custom ISO image", 'D', "2.4x", 2048},
        {PM_BurnISO, "Burn an ISO image", 'D', "2.4x", 2048},
        {PM_Multisession, "Multisession project", 0, "2.4x", 2048},
        {PM_PatchedISO, "Burn an ISO image", 'D', "2.4x", 2048},
        {PM_None, "", 0, "4x", 2048},
    };
    for (const ModeDefaults& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        // A new project for each row, so nothing set by an earlier mode carries over into the
        // next.
        TPelvorProject project(*settings_);
        project.SetProjectMode(c.Mode);
        EXPECT_EQ(project.ProjectModeTitle(), c.Title);
        EXPECT_EQ(project.DefaultWriter(), c.Writer);
        EXPECT_EQ(project.DefaultWriteSpeed(), c.Speed);
        EXPECT_FLOAT_EQ(project.DefaultWriteSpeedFloat(), SpeedTextToFloat(c.Speed));
        EXPECT_EQ(project.WriteSectorSize(), c.SectorSize);
        EXPECT_EQ(project.ProjectName(), "New project");
        EXPECT_EQ(project.FileDuplicatePolicy(), TFileDuplicatePolicySet{FDP_Ask});
        EXPECT_EQ(project.MP3TargetBitrateKps(), 128);
    }
}

TEST_F(ProjectTest, SpeedsSetAsNumbersKeepOneDecimalOnlyWhenThereIsOne) {
    // A whole number loses its decimal here, giving "8x", whereas the default taken from the
    // settings reads "8.0x".
    project_->SetDefaultWriteSpeedFloat(8);
    EXPECT_EQ(project_->DefaultWriteSpeed(), "8x");
    project_->SetDefaultWriteSpeedFloat(2.4f);
    EXPECT_EQ(project_->DefaultWriteSpeed(), "2.4x");
    // Zero is not turned into "0x"; the text still reads "2.4x".
    project_->SetDefaultWriteSpeedFloat(0);
    EXPECT_EQ(project_->DefaultWriteSpeed(), "2.4x");
}

TEST_F(ProjectTest, SwitchingModesSetsTheMultisessionChoicesAndTheFileTypes) {
    int switched = 0;
    project_->OnProjectTypeSwitched = [&] { ++switched; };
    project_->SetProjectMode(PM_Multisession);
    EXPECT_EQ(project_->MultisessionInfos().MultisessionDiscPolicy, MDP_Ask);
    EXPECT_EQ(project_->MultisessionInfos().FileUpdatePolicy, FUP_ALWAYS);
    project_->SetProjectMode(PM_Data);
    EXPECT_EQ(project_->MultisessionInfos().MultisessionDiscPolicy, MDP_EjectDisc);
    EXPECT_EQ(project_->MultisessionInfos().FileUpdatePolicy, FUP_ALWAYS);
    // Setting the current mode again and setting the unknown mode 42 both leave the project alone,
    // so the four calls so far announce 2 switches.
    project_->SetProjectMode(PM_Data);
    project_->SetProjectMode(42);
    EXPECT_EQ(switched, 2);
    EXPECT_EQ(project_->ProjectMode(), PM_Data);

    project_->SetProjectMode(PM_AudioCD);
    // Extensions match whatever their case, and the audio filter takes a video clip such as .avi
    // as well.
    EXPECT_TRUE(project_->FileMatch("/m/a.MP3"));
    EXPECT_TRUE(project_->FileMatch("/m/clip.avi"));
    EXPECT_FALSE(project_->FileMatch("/m/a.txt"));
    EXPECT_NE(project_->ExtensionFilterStr().find("*.mp3"), std::string::npos);
    project_->SetProjectMode(PM_DVDVideo);
    EXPECT_TRUE(project_->FileMatch("/d/VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_FALSE(project_->FileMatch("/m/a.mp3"));
    // Going back to data must lift the DVD-Video filter, or text files would stay refused.
    project_->SetProjectMode(PM_Data);
    EXPECT_TRUE(project_->FileMatch("/m/a.txt"));
}

TEST_F(ProjectTest, ANewProjectKeepsTheFileTypesOfItsMode) {
    project_->SetProjectMode(PM_AudioCD);
    // Clear empties the project but must not reset the filter: the text file added next is refused
    // with a null entry and noted in SkippedFiles with the reason.
    project_->Clear();
    const std::string text = Source("a.txt");
    EXPECT_EQ(Root().AddEntry(text, 0), nullptr);
    EXPECT_EQ(project_->SkippedFiles,
              std::vector<std::string>{text + " (File incompatible with current project)"});
}

TEST_F(ProjectTest, ImageFileNamesAreIsoNamesOrSheetsAndAnEmptyNameStaysEmpty) {
    // Another extension is replaced and a missing one added, while .iso and .cue names keep their
    // own spelling. The empty name must not become ".iso".
    const std::pair<const char*, const char*> cases[] = {{"/d/x.bin", "/d/x.iso"},
                                                         {"/d/x", "/d/x.iso"},
                                                         {"/d/x.ISO", "/d/x.ISO"},
                                                         {"/d/x.Cue", "/d/x.Cue"},
                                                         {"", ""}};
    for (const auto& [in, out] : cases) {
        project_->ISOImageInfos().SetOriginalFile(in);
        EXPECT_EQ(project_->ISOImageInfos().OriginalFile(), out) << in;
    }
}

TEST_F(ProjectTest, UpToDateUntilTheTreeChanges) {
    project_->SetProjectMode(PM_Data);
    int changes = 0;
    project_->OnStructureChanged = [&] { ++changes; };
    EXPECT_TRUE(project_->UpToDate());
    // Announcing a change counts as a change for the listener, but an empty project still has
    // nothing unsaved.
    project_->NotifyStructureChanged();
    EXPECT_TRUE(project_->UpToDate()); // nothing in it to save
    Root().AddFileList({Source("a.txt") + "\t\\"});
    EXPECT_FALSE(project_->UpToDate());
    // 128 is already the default bitrate, so no change is announced: the count stays at 2, one
    // from the explicit notice and one from the added file. 192 then makes it 3.
    project_->SetMP3TargetBitrateKps(128);
    EXPECT_EQ(changes, 2);
    project_->SetMP3TargetBitrateKps(192);
    EXPECT_EQ(changes, 3);
    project_->Clear();
    EXPECT_TRUE(project_->UpToDate());
    EXPECT_TRUE(project_->Empty());
}

// A project name longer than the disc's label (from a list file or an imported folder) is
// said in the log when the image is built, never cut without a word.
TEST_F(ProjectTest, ANameLongerThanTheLabelIsSaidWhenTheTreeIsBuilt) {
    project_->SetProjectMode(PM_Data);
    Root().AddFileList({Source("a.txt") + "\t\\"});
    // 16 characters just fill the label and must give no warning; 62 are too many.
    for (const std::size_t length : {16u, 62u}) {
        SCOPED_TRACE(length);
        // A new log for each length, so a warning is counted only for the name that caused it.
        test::RecordingLog log;
        project_->SetProjectName(std::string(length, 'x'));
        std::unique_ptr<TImageTree> tree;
        ASSERT_TRUE(project_->PutFsToImageTree(tree));
        std::size_t warnings = 0;
        for (const test::LoggedLine& line : log.Lines())
            warnings += line.kind == LK_WARNING &&
                        line.text.find("longer than 16 characters") != std::string::npos;
        // Exactly one warning is wanted, so saying it twice for the same name fails as well.
        EXPECT_EQ(warnings, length > 16 ? 1u : 0u);
    }
}

// What the disc must hold for a project is the size of the image written from it, for each
// set of file systems a mode writes: renamed files, an empty folder and a file big enough for
// UDF 2.50 included, many small files whose tables fill several sectors, deep folders and a
// long name.
TEST_F(ProjectTest, WhatTheDiscNeedsIsTheSizeOfTheImageWrittenFromTheProject) {
    const std::string big = Source("big.bin");
    fs::resize_file(big, 4'400'000'000); // sparse; above 4 GiB
    const struct {
        const char* Name;
        std::uint8_t Mode;
        // The project refuses files its mode does not take, so the same set of sources is made
        // with a different extension for each case.
        const char* Extension; // of a file the mode takes
        bool UdfToo;           // the data project's own choice
        bool Big;
    } cases[] = {
        {"ISO 9660 and Joliet", PM_Data, ".txt", false, false},
        {"with UDF", PM_Data, ".txt", true, false},
        {"a file above 4 GiB: UDF 2.50", PM_Data, ".txt", false, true},
        {"DVD-Video: ISO 9660 and UDF", PM_DVDVideo, ".VOB", false, false},
        {"Blu-ray: UDF 2.50 alone", PM_BluRay, ".m2ts", false, false},
    };
    test::ScratchFolder output;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The one project is reused across the cases: the setting is changed, the old tree cleared
        // and the mode chosen before files are added, since the mode decides which are accepted.
        settings_->Be_IncludeUdfFs = c.UdfToo;
        project_->Clear();
        project_->SetProjectMode(c.Mode);
        const std::string extension = c.Extension;
        // A list line holds the source path, a tab, the target folder and, after another tab, an
        // optional new name. With no source path the line makes just the folder.
        std::vector<std::string> lines{
            Source("one" + extension, 5000) + "\t\\renamed\\\tother" + extension, "\t\\empty\\"};
        for (int i = 0; i < 120; ++i)
            lines.push_back(Source("small/file number " + std::to_string(i) + extension, 3) +
                            "\t\\many\\");
        // Deeper than ISO 9660's eight levels, and a name longer than Joliet's 64 characters.
        std::string deep = "\t\\";
        for (int level = 1; level <= 12; ++level)
            deep += "level " + std::to_string(level) + "\\";
        lines.push_back(Source("deep" + extension, 7000) + deep);
        lines.push_back(Source(std::string(200, 'n') + extension, 10) + "\t\\long\\");
        if (c.Big) lines.push_back(big + "\t\\");
        Root().AddFileList(lines);
        // A skipped file would make the tree smaller without failing the size comparison. The
        // message is evaluated only on failure, so front() is not called on an empty list.
        ASSERT_TRUE(project_->SkippedFiles.empty()) << project_->SkippedFiles.front();

        std::unique_ptr<TImageTree> tree;
        ASSERT_TRUE(project_->PutFsToImageTree(tree));
        project_->InitImagetree(*tree);
        // Confirms that the empty folder reached the tree; otherwise the sizes could agree with it
        // missing from both.
        EXPECT_NE(tree->ForceMediaPath("\\empty", false), nullptr);
        tree->CacheStrategy = cache_all; // an image file: a sparse source stays holes
        const std::string image = output.file("image.iso");
        ASSERT_TRUE(tree->BuildStructures(image, true));
        // Compared to the byte, so an estimate that is merely large enough does not pass.
        EXPECT_EQ(project_->DiscBytesNeeded(), static_cast<std::int64_t>(fs::file_size(image)));
        // The cases share one output name, so each image is removed before the next is written.
        fs::remove(image);
    }
}

// What a fresh layout of the project gives: the tree "Burn!" writes, laid out anew.
std::int64_t FreshlyLaidOutBytes(TPelvorProject& project) {
    std::unique_ptr<TImageTree> tree;
    // No real size is negative, so a failed conversion cannot pass as a match.
    if (!project.PutFsToImageTree(tree)) return -1;
    // Files of earlier sessions are added by their own total, on top of the sectors laid out for
    // the tree.
    std::int64_t bytes = tree->LaidOutImageSectors() * 2048 + project.ImportedFileSize();
    // The player is rounded up to whole sectors: 26'000'000 bytes, for example, would take 12'696
    // sectors, or 26'001'408 bytes.
    if (project.IncludeKRU()) bytes += (kMediaPlayerPluginBytes + 2047) / 2048 * 2048;
    return bytes;
}

// A change laid out again may still fit the image's last block of 16 sectors; a moved one
// cannot.
enum class Layout { Kept, LaidOutAgain, Moved };

// The measure is kept between looks, yet follows every change of what the image is laid out
// from, whether or not the change was announced, and equals a fresh layout after each.
TEST_F(ProjectTest, WhatTheDiscNeedsFollowsEachChange) {
    using Project = TPelvorProject;
    const auto file = [](Project& p, const char* name) -> TManagerFileEntry& {
        // Searches below the root too, as b.txt lies in docs. The result is dereferenced
        // unchecked, so the name must still exist when a case asks for it.
        return *p.RootDir().FindFile(name, true, true);
    };
    const auto folder = [](Project& p) -> TManagerFolderEntry& {
        return *p.RootDir().FindFolder("docs", true, false);
    };
    const struct {
        const char* Change;
        // Takes both project and settings, because the layout depends on both and a change to the
        // settings alone must be noticed as well.
        std::function<void(Project&, TPelvorSettings&)> Make;
        Layout Expected;
    } cases[] = {
        {"nothing", [](Project&, TPelvorSettings&) {}, Layout::Kept},
        {"a file grown on disk, measured again",
         [&](Project& p, TPelvorSettings&) {
             // From 1000 to 90'000 bytes the file goes from 1 sector to 44, more than a block of
             // 16 can absorb, so the total has to move. The new size reaches the project through
             // the measuring that follows.
             fs::resize_file(file(p, "a.txt").OriginalPath, 90'000);
             MeasureBurnSources(p);
         },
         Layout::Moved},
        {"a file's size set without a word",
         [&](Project& p, TPelvorSettings&) { file(p, "b.txt").Size += 20 * 2048; }, Layout::Moved},
        {"a file renamed",
         [&](Project& p, TPelvorSettings&) { file(p, "a.txt").SetTargetName("renamed.txt"); },
         Layout::LaidOutAgain},
        {"a folder renamed",
         [&](Project& p, TPelvorSettings&) { folder(p).SetTargetName("papers"); },
         Layout::LaidOutAgain},
        {"a file removed",
         [&](Project& p, TPelvorSettings&) { folder(p).RemoveEntry(file(p, "b.txt")); },
         Layout::Moved},
        {"an empty folder made",
         [](Project& p, TPelvorSettings&) { p.RootDir().ForceFolderPath("empty", 0); },
         Layout::LaidOutAgain},
        {"a file taken as the earlier sessions'",
         [&](Project& p, TPelvorSettings&) { file(p, "b.txt").State |= Bs_FromPreviousSessions; },
         Layout::Moved},
        {"UDF written too", [](Project&, TPelvorSettings& s) { s.Be_IncludeUdfFs = true; },
         Layout::Moved},
        {"Joliet left out", [](Project&, TPelvorSettings& s) { s.Be_IncludeJolietFs = false; },
         Layout::LaidOutAgain},
        {"ISO 9660 file versions",
         [](Project&, TPelvorSettings& s) { s.Be_IncludeIsoFsFileVersion = true; },
         Layout::LaidOutAgain},
        {"the duplicate policy",
         [](Project& p, TPelvorSettings&) { p.MultisessionInfos().FileUpdatePolicy = FUP_NEVER; },
         Layout::LaidOutAgain},
        {"another mode", [](Project& p, TPelvorSettings&) { p.SetProjectMode(PM_BluRay); },
         Layout::Moved},
        {"the media player carried along",
         [](Project& p, TPelvorSettings&) { p.SetIncludeKRU(true); }, Layout::Moved},
        {"the disc's name", [](Project& p, TPelvorSettings&) { p.SetProjectName("OTHER"); },
         Layout::LaidOutAgain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        // The project reads the settings object it was built on, so it is destroyed before that
        // object is replaced, and the new one is built after.
        project_.reset();
        settings_ = std::make_unique<TPelvorSettings>();
        project_ = std::make_unique<TPelvorProject>(*settings_);
        project_->SetProjectMode(PM_Data);
        // b.txt takes 20 sectors, more than one block of 16, so removing it cannot be hidden by
        // the rounding of the image's end.
        Root().AddFileList(
            {Source("a.txt", 1000) + "\t\\", Source("b.txt", 40'000) + "\t\\docs\\"});
        ASSERT_EQ(Root().FileCount(true), 2);
        const std::int64_t before = project_->DiscBytesNeeded();
        // The starting measure has to be right by itself, or a later match could come from two
        // errors.
        ASSERT_EQ(before, FreshlyLaidOutBytes(*project_));
        // Read after the first measure, so the layout that one needed is not counted against the
        // change. The fresh layouts made for comparison must not raise this count either.
        const std::uint64_t layouts = project_->LayoutsMade();

        c.Make(*project_, *settings_);
        const std::int64_t after = project_->DiscBytesNeeded();
        EXPECT_EQ(after, FreshlyLaidOutBytes(*project_));
        EXPECT_EQ(project_->LayoutsMade(), layouts + (c.Expected == Layout::Kept ? 0 : 1));
        // A case marked LaidOutAgain gets no check against the old size, since it may land on
        // either side of a block's end; the layout count above is its proof.
        if (c.Expected == Layout::Moved) {
            EXPECT_NE(after, before);
        } else if (c.Expected == Layout::Kept) {
            EXPECT_EQ(after, before);
        }
        // Looked at again, unchanged: kept.
        EXPECT_EQ(project_->DiscBytesNeeded(), after);
        EXPECT_EQ(project_->LayoutsMade(), layouts + (c.Expected == Layout::Kept ? 0 : 1));
    }
}

// Adds a dummy player program with one codec library beside it, so that the plug-in is available.
// The path comes from the program's own lookup, which means the files have to lie exactly there.
class MediaPlayerTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        player_ = MediaPlayerProgramPath();
        fs::create_directories(fs::path(player_).parent_path());
        std::ofstream(player_) << "player";
        std::ofstream(fs::path(player_).parent_path() / "avcodec.dll") << "codec";
        project_->Clear(); // the player exists now
        settings_->Man_ManagePlugins = true;
        project_->SetProjectMode(PM_Data);
        // The prober answers for song.mp3 from this script, as the dummy sources hold no real
        // audio.
        prober_->Answers = {{"song.mp3", Measured(200, 1)}};
    }
    std::string player_;
};

TEST_F(MediaPlayerTest, TheQuestionComesOncePerProject) {
    int asked = 0;
    project_->OnFileScanProgress = [&](TManagerBaseEntry*, TFileScanProgressOp op, bool& flag,
                                       double) {
        // The same callback also reports other scanning steps; only the question is counted, and
        // setting the flag answers it with yes.
        if (op != Sc_AskForKRU) return;
        ++asked;
        flag = true;
    };
    ASSERT_TRUE(project_->CanAskForKRU());
    // A text file must not raise the question; the first song does, and a second song from another
    // folder must not raise it again.
    Root().AddEntry(Source("notes.txt"), 0);
    EXPECT_EQ(asked, 0);
    Root().AddEntry(Source("song.mp3"), 0);
    Root().AddEntry(Source("b/song.mp3"), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(project_->IncludeKRU());
    EXPECT_FALSE(project_->CanAskForKRU());
    // Clear makes it a new project: the question may come again and the earlier yes is forgotten.
    project_->Clear();
    EXPECT_TRUE(project_->CanAskForKRU());
    EXPECT_FALSE(project_->IncludeKRU());
}

TEST_F(MediaPlayerTest, ThePlugInAddsThePlayerItsPlayListAndAnAutorunFile) {
    Root().AddEntry(Source("song.mp3", 1000), 0);
    Root().GetFiles(0).Duration = 200;
    project_->AddKRUPluginInProject();
    ASSERT_TRUE(project_->IncludeKRU());
    // The player counts with a fixed 26'000'000 bytes, not with the few bytes of the dummy files.
    EXPECT_EQ(project_->TotalSize(), 1000 + 26'000'000);

    const TManagerFolderEntry* plugins = Root().FindFolder("Plugins", true, false);
    ASSERT_NE(plugins, nullptr);
    // Only the player files that exist are taken.
    EXPECT_EQ(TargetNames(*plugins),
              (std::vector<std::string>{"Pelvor.m3u", "kru.exe", "avcodec.dll"}));
    EXPECT_NE(Root().FindFile("AUTORUN.INF", true, false), nullptr);
    // The order checked above puts the play list first. It is read in binary mode so that its line
    // ending arrives untranslated.
    std::ifstream playList(plugins->GetFiles(0).OriginalPath, std::ios::binary);
    std::stringstream text;
    text << playList.rdbuf();
    // The path starts at the disc's root and uses backslashes, and the line ends in CR LF.
    EXPECT_EQ(text.str(), "\\song.mp3\r\n");

    std::vector<TManagerListLine> lines;
    // The plug-in's own files stay out of the list, leaving just the song.
    Root().BuildFileList(lines, false);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(project_->Empty());

    project_->RemoveKRUPluginFromProject();
    EXPECT_FALSE(project_->IncludeKRU());
    // Removal has to take the Plugins folder's companion AUTORUN.INF out of the root as well.
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"song.mp3"});
}

TEST_F(MediaPlayerTest, WithoutThePlayerThereIsNoPlugIn) {
    // The codec library stays behind, which must not be enough for the plug-in.
    fs::remove(player_);
    // Even with the player asked for outright, adding the plug-in must turn the choice off again
    // and leave no folder behind.
    project_->SetIncludeKRU(true);
    Root().AddEntry(Source("song.mp3"), 0);
    project_->AddKRUPluginInProject();
    EXPECT_FALSE(project_->IncludeKRU());
    EXPECT_EQ(Root().FolderCount(true), 0);
}

} // namespace project_test
} // namespace pelvor::test
