// Adding files and folders from disk: counts and sizes against find, the skip rules, the
// audio CD's flat tree, places on the medium and list lines per mode and setting.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "tests/app/project_fixture.h"
#include "tests/common/peer_tools.h"
#include "tests/common/unprivileged_child.h"

namespace pelvor::test {
namespace entry_tree_test {

namespace fs = std::filesystem;

// Compares the complete line, path and reason included, so a changed wording of a reason fails the
// tests too.
bool Skipped(const TPelvorProject& project, const std::string& line) {
    return std::find(project.SkippedFiles.begin(), project.SkippedFiles.end(), line) !=
           project.SkippedFiles.end();
}

class EntryTreeTest : public ProjectTest {};

TEST_F(EntryTreeTest, FolderScanMatchesFindAndLeavesLinksUpTheTreeOut) {
    Source("docs/a.txt", 10);
    Source("docs/.hidden", 5);
    Source("docs/sub/b.bin", 2000);
    Source("docs/sub/deeper/c", 0);
    // The link sits in docs/sub and points to "..", which is docs itself. Following it would scan
    // the same folders without end.
    fs::create_directory_symlink("..", source_ / "docs/sub/loop");
    project_->SetProjectMode(PM_Data);

    TManagerBaseEntry* docs = Root().AddEntry((source_ / "docs").string(), 0);
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->TargetName(), "docs");

    const std::string where = Quote(source_ / "docs");
    // find does not follow links by default, so its counts leave the loop out just as the scan
    // must. It serves as an independent measure of the same tree.
    const Result count = RunPeer("find " + where + " -type f | wc -l");
    const Result sizes = RunPeer("find " + where + " -type f -printf '%s\\n'");
    // find counts docs itself as well. That matches FolderCount(true) on the root, since docs is
    // one of the folders below it.
    const Result folders = RunPeer("find " + where + " -type d | wc -l");
    ASSERT_EQ(count.Status, 0);
    std::int64_t total = 0;
    // One size per line, here 10, 5, 2000 and 0, which add up to 2015. The empty file counts as a
    // file but adds nothing.
    std::istringstream lines(sizes.Output);
    for (std::int64_t size = 0; lines >> size;)
        total += size;
    EXPECT_EQ(Root().FileCount(true), std::stoi(count.Output));
    EXPECT_EQ(Root().FolderCount(true), std::stoi(folders.Output));
    EXPECT_EQ(project_->TotalSize(), total);
    // The link is not dropped silently: the user gets its full path and the reason.
    EXPECT_TRUE(Skipped(*project_, (source_ / "docs/sub/loop").string() +
                                       " (Link to a folder above skipped)"));
}

TEST_F(EntryTreeTest, SkipRulesRecordWhyAFileStaysOut) {
    Source("in/keep.txt");
    Source("in/.dot");
    Source("in/pipe|name.txt");
    Source("in/line\nbreak.txt");
    Source("in/bad\xFFutf8.txt");
    // A FIFO stands for the special files. Opening one to read would wait for a writer, so the
    // scan has to recognise it without opening it.
    ASSERT_EQ(mkfifo((source_ / "in/fifo").c_str(), 0600), 0);
    // The target does not exist, so the link is listed in the folder but leads nowhere.
    fs::create_symlink(source_ / "nowhere", source_ / "in/dangling");
    project_->SetProjectMode(PM_Data);
    // With both settings off, .dot and the FIFO are refused because of the settings. The second
    // half turns them on and shows which refusals remain.
    settings_->Be_IncludeHiddenFiles = false;
    settings_->Be_IncludeSystemFiles = false;

    Root().AddEntry((source_ / "in").string(), 0);
    const TManagerFolderEntry& in = Root().GetFolders(0);
    EXPECT_EQ(TargetNames(in), std::vector<std::string>{"keep.txt"});
    // Each is named with its folder: an import may skip one name in several folders.
    const std::string inFolder = (source_ / "in").string() + "/";
    for (const char* line :
         {".dot (Hidden file skipped regarding settings)",
          "fifo (System file skipped regarding settings)",
          "dangling (Broken link or unreadable entry skipped)",
          "pipe|name.txt (Name holds |, a tab, a line break or invalid UTF-8)",
          "line\nbreak.txt (Name holds |, a tab, a line break or invalid UTF-8)",
          "bad\xFFutf8.txt (Name holds |, a tab, a line break or invalid UTF-8)"})
        EXPECT_TRUE(Skipped(*project_, inFolder + line)) << line;

    // Devices, FIFOs and sockets stay out whatever the setting says.
    project_->Clear();
    settings_->Be_IncludeSystemFiles = true;
    settings_->Be_IncludeHiddenFiles = true;
    Root().AddEntry((source_ / "in").string(), 0);
    // The hidden file is now taken. The names that cannot be written in a list line and the
    // dangling link still stay out.
    EXPECT_EQ(TargetNames(Root().GetFolders(0)), (std::vector<std::string>{".dot", "keep.txt"}));
    EXPECT_TRUE(Skipped(*project_, inFolder + "fifo (Device, FIFO or socket skipped)"));

    const std::string missing = (source_ / "gone").string();
    // Scanning a missing folder and adding a missing path are reported with different reasons. The
    // second call also returns null, which is how a caller learns that nothing was added.
    Root().ScanFolderContent(missing);
    EXPECT_TRUE(Skipped(*project_, missing + " (Folder cannot be read)"));
    EXPECT_EQ(Root().AddEntry(missing, 0), nullptr);
    EXPECT_TRUE(Skipped(*project_, "\"" + missing + "\" is no longer available"));
}

// A list line reads "\" as a folder separator: a name holding one, on the host only a
// character, would come back as another file. It stays out with the reason, whichever way it
// was added.
TEST_F(EntryTreeTest, ABackslashInANameIsRefusedWithTheReason) {
    const std::string file = Source("in/back\\slash.txt");
    const std::string folder = (source_ / "in/sub\\dir").string();
    Source("in/sub\\dir/inner.txt");
    Source("in/keep.txt");
    project_->SetProjectMode(PM_Data);
    const std::string reason = " (Name holds \\, which a burn job reads as a folder separator)";
    // The same two names arrive by three routes: found while scanning their folder, added as a
    // file, and added as a folder. Each route has to apply the rule.
    const struct {
        const char* Route;
        std::string Added;
    } cases[] = {{"scanned folder", (source_ / "in").string()}, {"file", file}, {"folder", folder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Route);
        project_->Clear();
        Root().AddEntry(c.Added, 0);
        // Only the scan of the whole folder also meets keep.txt, which is the one file taken. The
        // other two routes add nothing.
        EXPECT_EQ(Root().FileCount(true), c.Added == cases[0].Added ? 1 : 0);
        // Guards against the name being cut at the backslash and the file entering the project as
        // "slash.txt".
        EXPECT_EQ(Root().FindFile("slash.txt", true, true), nullptr);
        // The file's own reason is expected unless just the subfolder was added, and the folder's
        // reason below unless just the file was added. The scan of "in" has to report both.
        if (c.Added != folder) {
            EXPECT_TRUE(Skipped(*project_, file + reason));
        }
        if (c.Added != file) {
            EXPECT_TRUE(Skipped(*project_, folder + reason));
        }
    }
}

// What the user cannot read would fail the burn: it stays out with the reason. Added as an
// unprivileged user, for whom permissions hold.
TEST_F(EntryTreeTest, UnreadableFilesAndFoldersAreSkippedWithTheReason) {
    Source("in/keep.txt");
    Source("in/closed.txt");
    Source("in/locked/inner.txt");
    // Lets other users list and enter the scratch folder. Without this the unprivileged user could
    // fail at the top, and the test would not get as far as the two closed entries.
    fs::permissions(source_.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    fs::permissions(source_ / "in/closed.txt", fs::perms::none);
    fs::permissions(source_ / "in/locked", fs::perms::none);
    project_->SetProjectMode(PM_Data);
    // The names taken, then the skipped lines, of adding the folder and then the locked one.
    const std::string said = test::AsAnUnprivilegedUser([this] {
        std::string said;
        const auto add = [&](const std::string& added) {
            project_->Clear();
            // The list is emptied by hand, so each section of the text holds just the lines of its
            // own import.
            project_->SkippedFiles.clear();
            Root().AddEntry((source_ / added).string(), 0);
            said += added + ":";
            // GetFolders(0) needs a folder to be there. Adding the locked folder directly creates
            // none, so that section has no names.
            if (Root().FolderCount(false) > 0)
                for (const std::string& name : TargetNames(Root().GetFolders(0)))
                    said += " " + name;
            for (const std::string& line : project_->SkippedFiles)
                said += "\n" + line;
            said += "\n";
        };
        add("in");
        add("in/locked");
        return said;
    });
    // Opens the folder again, since its content could not otherwise be removed by an ordinary user
    // when the test cleans up.
    fs::permissions(source_ / "in/locked", fs::perms::owner_all);
    // Each skipped line names the whole path, so the user finds the file.
    const std::string closed = (source_ / "in/closed.txt").string();
    const std::string locked = (source_ / "in/locked").string();
    EXPECT_EQ(said, "in: keep.txt\n" + closed + " (File cannot be read: Permission denied)\n" +
                        locked + " (Folder cannot be read: Permission denied)\n" + "in/locked:\n" +
                        locked + " (Folder cannot be read: Permission denied)\n");
}

TEST_F(EntryTreeTest, AFolderPathTakesTheFirstMatchingFolder) {
    project_->SetProjectMode(PM_Data);
    TManagerFolderEntry& first = Root().NewFolder(0, nullptr, "Same");
    Root().NewFolder(0, nullptr, "SAME");
    // The path matches both folders because case does not count. The existing one added first is
    // returned, and no third folder is made.
    EXPECT_EQ(&Root().ForceFolderPath("\\same\\", 0), &first);
}

TEST_F(EntryTreeTest, AudioCdStaysFlatAndRefusesTheSameFileTwice) {
    Source("album/cd1/t1.mp3", 100);
    Source("album/t2.wav", 200);
    // Not an audio file, so the audio CD refuses it by its kind and says so.
    Source("album/notes.txt", 3);
    prober_->Answers = {{"t1.mp3", Measured(100, 1)}, {"t2.wav", Measured(50, 2)}};
    project_->SetProjectMode(PM_AudioCD);

    // Null although both songs were added: the CD has no folders, so there is no folder entry to
    // return.
    EXPECT_EQ(Root().AddEntry((source_ / "album").string(), 0), nullptr);
    // The songs come from different depths, album/cd1 and album, and end up side by side below the
    // root.
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"t1.mp3", "t2.wav"}));
    EXPECT_EQ(Root().GetFiles(0).AudioStreamIndex, 0);
    EXPECT_EQ(Root().GetFiles(1).AudioStreamIndex, -1);
    EXPECT_DOUBLE_EQ(project_->TotalDuration(), 150);
    EXPECT_TRUE(Skipped(*project_, (source_ / "album/notes.txt").string() +
                                       " (File incompatible with current project)"));

    // Remembers the length of the list, to show that adding t2.wav again is refused without a new
    // skipped line.
    const std::size_t skipped = project_->SkippedFiles.size();
    EXPECT_EQ(Root().AddEntry((source_ / "album/t2.wav").string(), 0), nullptr);
    EXPECT_EQ(Root().FileCount(true), 2);
    EXPECT_EQ(project_->SkippedFiles.size(), skipped);
}

struct ProbeCase {
    const char* File;
    TMediaProbeAnswer Answer;
    bool Accepted;
};

// The border is exclusive: exactly 1.0 second is refused, 65.4 is taken. Length alone is not
// enough either, as silent.mp4 has 30 seconds but no audio. Audio CD and MP3 projects follow the
// same rules, so the table is run for both modes.
TEST_F(EntryTreeTest, AudioProjectsTakeOnlyFilesWithMoreThanASecondOfAudio) {
    prober_->ThrowOnFailure = true;
    const ProbeCase cases[] = {
        {"long.mp3", Measured(65.4, 1), true},
        {"second.mp3", Measured(1.0, 1), false},
        {"silent.mp4", Measured(30, 0), false},
        {"broken.mp3", {TMediaProbeAnswer::Failed}, false},
        {"unknown.ogg", {}, true}, // nothing registered can tell: taken on its name
    };
    for (const std::uint8_t mode : {PM_AudioCD, PM_MP3}) {
        project_->SetProjectMode(mode);
        project_->Clear();
        for (const ProbeCase& c : cases) {
            SCOPED_TRACE(std::string(c.File) + " in mode " + std::to_string(mode));
            // Answers are looked up by file name, so the answer must be in place before AddEntry
            // makes the import ask for it.
            prober_->Answers[c.File] = c.Answer;
            const TManagerBaseEntry* entry = Root().AddEntry(Source(c.File, 10), 0);
            EXPECT_EQ(entry != nullptr, c.Accepted);
            // Accepted and reported have to be opposites: a refused file has the error line, and a
            // taken one must not.
            EXPECT_EQ(Skipped(*project_, (source_ / c.File).string() +
                                             " (Error while opening audio/video file)"),
                      !c.Accepted);
        }
    }
}

TEST_F(EntryTreeTest, DurationsGiveTheCdLengthAndTheMp3Estimate) {
    prober_->Answers = {{"a.wav", Measured(65.4, 1)}};
    const std::string file = Source("a.wav", 12345);

    project_->SetProjectMode(PM_AudioCD);
    Root().AddEntry(file, 0);
    EXPECT_DOUBLE_EQ(project_->TotalDuration(), 65.4);
    // In an audio CD project the size is that of the source file, while the length of the disc
    // comes from the duration.
    EXPECT_EQ(project_->TotalSize(), 12345);
    EXPECT_EQ(Root().GetFiles(0).TargetName(), "a.wav");

    // The same entry stays in the project when the mode changes. Only its name and the totals are
    // worked out differently.
    project_->SetProjectMode(PM_MP3);
    project_->SetMP3TargetBitrateKps(192);
    // The estimate is duration times bitrate: 65.4 s × 192,000 bits / 8 = 1,569,600 bytes. The
    // 12,345 bytes of the source no longer matter.
    EXPECT_EQ(project_->TotalSize(), 1'569'600);
    EXPECT_EQ(Root().GetFiles(0).TargetName(), "a.mp3");
    EXPECT_DOUBLE_EQ(project_->TotalDuration(), 0);
}

TEST_F(EntryTreeTest, DataProjectsTakeAnyFileWithoutDecodingIt) {
    project_->SetProjectMode(PM_Data);
    // This answer would get the file refused in an audio project. Here it must not even be asked
    // for, which the zero calls below confirm.
    prober_->Answers = {{"song.mp3", {TMediaProbeAnswer::Failed}}};
    EXPECT_NE(Root().AddEntry(Source("song.mp3"), 0), nullptr);
    EXPECT_NE(Root().AddEntry(Source("notes.txt"), 0), nullptr);
    EXPECT_EQ(prober_->Calls, 0);
}

// The place of a file "f.txt" from <source>/deep/dir, put in the folder X.
struct PlaceCase {
    std::uint8_t Mode;
    bool PreservePathName;
    bool PathFromSource; // else "\X\"
};

TEST_F(EntryTreeTest, MediaPathsFollowTheModeAndThePreservedPathSetting) {
    const std::string file = Source("deep/dir/f.txt");
    const std::string sourceFolder = "\\" + (source_ / "deep/dir").relative_path().string() + "\\";
    std::string expectedFolder = sourceFolder;
    std::replace(expectedFolder.begin(), expectedFolder.end(), '/', '\\');
    // Preserving the path has an effect in the data, MP3, image creation and multisession modes
    // and with no mode set. In the DVD video and image burning modes the setting is on as well,
    // yet the file stays in \X\.
    const PlaceCase cases[] = {
        {PM_Data, false, false},    {PM_Data, true, true},         {PM_MP3, true, true},
        {PM_CreateISO, true, true}, {PM_Multisession, true, true}, {PM_None, true, true},
        {PM_DVDVideo, true, false}, {PM_BurnISO, true, false},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Mode) + (c.PreservePathName ? " preserved" : ""));
        project_->SetProjectMode(c.Mode);
        project_->Clear();
        // Set before the file is added, so the entry lives under the case's setting from the
        // start.
        settings_->Be_PreservePathName = c.PreservePathName;
        TManagerFolderEntry& x = Root().NewFolder(0, nullptr, "X");
        TManagerFileEntry* entry = x.AddFile(file, nullptr);
        ASSERT_NE(entry, nullptr);
        const std::string folder = c.PathFromSource ? expectedFolder : "\\X\\";
        EXPECT_EQ(entry->MediaPath(), folder + "f.txt");
        // A list line is the source path, a tab and the folder on the medium. There is no third
        // field here, because the file keeps its own name.
        EXPECT_EQ(entry->GetListLine(false), file + "\t" + folder);
    }
}

TEST_F(EntryTreeTest, RenamesKeepTheExtensionAndNeverDuplicateANameOrBreakALine) {
    project_->SetProjectMode(PM_Data);
    TManagerBaseEntry& x = *Root().AddEntry(Source("x.mp3"), 0);
    TManagerBaseEntry& y = *Root().AddEntry(Source("y.mp3"), 0);
    // A name of blanks counts as no name, so the old one stays.
    x.SetTargetName("   ");
    EXPECT_EQ(x.TargetName(), "x.mp3");
    x.SetTargetName("track");
    EXPECT_EQ(x.TargetName(), "track.mp3");
    // The extension is added before names are compared, and the comparison ignores case. That is
    // why "TRACK" clashes with "track.mp3".
    y.SetTargetName("TRACK"); // "TRACK.mp3" is x's name
    EXPECT_EQ(y.TargetName(), "y.mp3");
    // The bar, tab, line feed and backslash separate the parts of a list line or path. A name
    // holding one would be read back as something else, so it is refused and the old name stays.
    for (const char* bad : {"a|b", "a\tb", "a\nb", "a\\b"}) {
        y.SetTargetName(bad);
        EXPECT_EQ(y.TargetName(), "y.mp3") << bad;
    }
    // Renamed, the entry gets a third field with its new name after the folder "\".
    EXPECT_EQ(Root().GetFiles(0).GetListLine(false),
              Root().GetFiles(0).OriginalPath + "\t\\\ttrack.mp3");
    // The root has no name of its own apart from the project: renaming it renames the project, and
    // both read the same.
    Root().SetTargetName("My disc");
    EXPECT_EQ(project_->ProjectName(), "My disc");
    EXPECT_EQ(Root().TargetName(), "My disc");
}

TEST_F(EntryTreeTest, Mp3BurnLinesNameTheConvertedFile) {
    prober_->Answers = {{"a.wav", Measured(60, 1)}};
    project_->SetProjectMode(PM_MP3);
    TManagerFolderEntry& x = Root().NewFolder(0, nullptr, "X");
    TManagerFileEntry& a = *x.AddFile(Source("a.wav"), nullptr);
    a.Duration = 60;
    // 60 s × 16,000 bytes per second = 960,000, which corresponds to 128 kbit/s.
    EXPECT_EQ(a.MP3ConvertedSize(), 960'000);
    // With true the line names the converted file in the temporary folder, which repeats the
    // project's folder X. With false it names the original. The name on the medium is a.mp3 in
    // both, and it is written out because the source is called a.wav.
    EXPECT_EQ(a.GetListLine(true), settings_->MP3TemporaryFolder() + "/X/a.mp3\t\\X\\\ta.mp3");
    EXPECT_EQ(a.GetListLine(false), a.OriginalPath + "\t\\X\\\ta.mp3");
}

TEST_F(EntryTreeTest, FileListLinesBuildFoldersOnceAndReportBadLines) {
    project_->SetProjectMode(PM_Data);
    Source("A/from_disk.txt");
    // Puts a folder A into the project first. The lines below name A again and have to use it
    // rather than create a second one.
    Root().AddEntry((source_ / "A").string(), 0);
    // In order: a comment and an empty line, both ignored; a file for a new folder B; one renamed
    // to c.txt; one with audio stream 2; one whose stream is not a number; and one that no longer
    // exists. Only the three good files count towards the result.
    const std::vector<std::string> lines = {
        ";type=0",
        "",
        Source("a.txt") + "\t\\A\\B\\",
        Source("b.txt") + "\t\\A\\B\\\tc.txt",
        Source("s.mka") + "\t\\A\\|2",
        Source("d.txt") + "\t\\|two",
        (source_ / "missing.txt").string() + "\t\\",
    };
    EXPECT_EQ(Root().AddFileList(lines), 3);
    ASSERT_EQ(Root().FolderCount(false), 1);
    const TManagerFolderEntry& a = Root().GetFolders(0);
    // Folders are listed first and marked with a trailing backslash. The file that came from disk
    // is still there beside the new ones.
    EXPECT_EQ(TargetNames(a), (std::vector<std::string>{"B\\", "from_disk.txt", "s.mka"}));
    EXPECT_EQ(TargetNames(a.GetFolders(0)), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(a.GetFiles(1).AudioStreamIndex, 2);
    // The whole line is quoted, tab and stream part included, so the user can find it in the list.
    EXPECT_TRUE(Skipped(*project_, lines[5] + " (Audio stream index is not a whole number)"));
    EXPECT_TRUE(Skipped(*project_,
                        "\"" + (source_ / "missing.txt").string() + "\" is no longer available"));
}

TEST_F(EntryTreeTest, ScanProgressRunsFromStartToDoneAndStopsOnRequest) {
    for (const char* name : {"p/1", "p/2", "p/3", "p/4"})
        Source(name);
    project_->SetProjectMode(PM_Data);
    std::vector<TFileScanProgressOp> ops;
    std::vector<double> steps;
    int stopAt = 0;
    project_->OnFileScanProgress = [&](TManagerBaseEntry*, TFileScanProgressOp op, bool& flag,
                                       double progress) {
        ops.push_back(op);
        if (op == Sc_FileScanProgress) steps.push_back(progress);
        // While stopAt is 0 nothing is stopped. Otherwise the flag is raised at that step, and the
        // import has to read it back when the handler returns.
        if (stopAt && static_cast<int>(steps.size()) == stopAt) flag = true;
    };
    Root().AddEntry((source_ / "p").string(), 0);
    EXPECT_EQ(ops.front(), Sc_FileScanStart);
    // Done is reported last, also after a stop as checked further down, so whoever opens a
    // progress display at the start can rely on it to close the display.
    EXPECT_EQ(ops.back(), Sc_FileScanDone);
    // The folder before its content, then each of its four files: the share done.
    EXPECT_EQ(steps, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(Root().FileCount(true), 4);

    project_->Clear();
    ops.clear();
    steps.clear();
    stopAt = 3; // the folder, then two files: the import stops and is undone
    // Null tells the caller that nothing was kept, though one folder and two files had already
    // been reported.
    EXPECT_EQ(Root().AddEntry((source_ / "p").string(), 0), nullptr);
    EXPECT_EQ(Root().FileCount(true), 0);
    EXPECT_EQ(Root().FolderCount(true), 0);
    // Exactly three steps: once the flag is raised, no further progress is reported.
    EXPECT_EQ(steps.size(), 3u);
    EXPECT_EQ(ops.back(), Sc_FileScanDone);

    // A new import is not stopped by the earlier request.
    stopAt = 0;
    EXPECT_NE(Root().AddEntry(Source("later.txt"), 0), nullptr);
}

// Branches of very different sizes: after N of the M files the share shown is N/M, give or
// take the few folders counted with them, whichever way the import comes in.
TEST_F(EntryTreeTest, ProgressIsTheShareOfTheFilesDoneInFoldersOfUnevenSize) {
    const struct {
        const char* Folder;
        // 1 + 40 + 20 + 6 = 67 files, with 40 of them three levels down. Giving each folder an
        // equal share of the progress would be far off here, while the share by files is not.
        int Files;
    } branches[] = {{"u/a", 1}, {"u/b/c/d", 40}, {"u/e", 20}, {"u", 6}};
    int total = 0;
    for (const auto& branch : branches)
        for (int i = 0; i < branch.Files; ++i, ++total)
            Source(std::string(branch.Folder) + "/f" + std::to_string(i));
    // An empty folder: it is visited but holds no file, so it must not push the progress ahead.
    std::filesystem::create_directories(source_ / "u/g");
    project_->SetProjectMode(PM_Data);
    const std::string folder = (source_ / "u").string();
    const std::function<void()> imports[] = {
        [&] { Root().AddEntry(folder, 0); },
        [&] { Root().AddFileList({folder}); },
    };
    for (const auto& import : imports) {
        project_->Clear();
        double worst = 0;
        project_->OnFileScanProgress = [&](TManagerBaseEntry*, TFileScanProgressOp op, bool&,
                                           double progress) {
            if (op != Sc_FileScanProgress) return;
            // What the progress should be, from the number of files scanned so far. The comparison
            // only holds if ScannedFiles starts again at 0 for each import.
            const double done = static_cast<double>(project_->ScannedFiles) / total;
            worst = std::max(worst, std::abs(progress - done));
        };
        import();
        EXPECT_EQ(Root().FileCount(true), total);
        // 0.05 of 67 files is a little over three, which leaves room for the folders counted along
        // with the files but not for a wrong weighting.
        EXPECT_LT(worst, 0.05);
    }
    // The handler refers to "worst", which ended with the loop, so it must not stay with the
    // project.
    project_->OnFileScanProgress = nullptr;
}

// Cancel undoes the whole import, also where it merged into a folder of the project and
// replaced files there: what it made goes, what it replaced is back at its place, and the
// project is as unchanged as it was.
TEST_F(EntryTreeTest, ACancelledImportLeavesTheProjectAsItWas) {
    project_->SetProjectMode(PM_Data);
    for (const char* name : {"d/a.txt", "d/m.txt", "d/z.txt"})
        Source(name);
    ASSERT_NE(Root().AddEntry((source_ / "d").string(), 0), nullptr);
    ASSERT_NE(Root().AddEntry(Source("top.txt"), 0), nullptr);
    // Marks the project as unchanged, so the check after the cancel can tell whether the import
    // left a trace in that flag.
    project_->SetUpToDate(true);
    TManagerFolderEntry& d = Root().GetFolders(0);
    // The addresses are kept, to show later that the very same entries return to their places and
    // not just entries with equal names.
    const TManagerFileEntry* a = &d.GetFiles(0);
    const TManagerFileEntry* m = &d.GetFiles(1);

    // The same folder again, changed: the user has it merged into the one there and has the
    // files replace theirs (a.txt, m.txt); b.txt and c\e.txt are new.
    for (const char* name : {"d/a.txt", "d/m.txt", "d/b.txt", "d/c/e.txt"})
        Source(name, 5);
    // Answers every name conflict with Replace, so the import swaps entries as it goes. It also
    // stays in force for the uncancelled import at the end.
    project_->OnFoundFileDoublon =
        [](TManagerBaseEntry&, const std::string&, TFileDuplicatePolicySet&, TFileCompareResult,
           TConflictChoice& choice) { choice = TConflictChoice::Replace; };
    int steps = 0;
    bool replacedBeforeCancel = false;
    project_->OnFileScanProgress = [&](TManagerBaseEntry*, TFileScanProgressOp op, bool& flag,
                                       double) {
        if (op != Sc_FileScanProgress) return;
        // The folder, a, b, c\e, c: m is the next one.
        if (++steps == 5) {
            // Read while the import is still running. Without this check the test would also pass
            // if replacing were put off until after the cancel, and the undo would not have been
            // tried.
            replacedBeforeCancel = d.FindFile("a.txt", true, false)->Size == 5;
            flag = true;
        }
    };
    EXPECT_EQ(Root().AddEntry((source_ / "d").string(), 0), nullptr);
    EXPECT_TRUE(replacedBeforeCancel);
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"d\\", "top.txt"}));
    EXPECT_EQ(TargetNames(d), (std::vector<std::string>{"a.txt", "m.txt", "z.txt"}));
    EXPECT_EQ(&d.GetFiles(0), a);
    EXPECT_EQ(&d.GetFiles(1), m);
    // On disk a.txt now has five bytes, so a size of 1 proves the old entry was put back and not
    // read in anew.
    EXPECT_EQ(a->Size, 1);
    EXPECT_TRUE(project_->UpToDate());

    // The next import runs whole, and a replaced file goes for good.
    project_->OnFileScanProgress = nullptr;
    ASSERT_NE(Root().AddEntry((source_ / "d").string(), 0), nullptr);
    // The replaced files lose their places: z.txt, which the import did not touch, moves to the
    // front, and a.txt and m.txt follow in the order they were added, with b.txt between them.
    EXPECT_EQ(TargetNames(d),
              (std::vector<std::string>{"c\\", "z.txt", "a.txt", "b.txt", "m.txt"}));
    EXPECT_EQ(d.FindFile("a.txt", true, false)->Size, 5);
}

TEST_F(EntryTreeTest, RemovingAnEntryFreesItButTheRootStays) {
    project_->SetProjectMode(PM_Data);
    TManagerBaseEntry* file = Root().AddEntry(Source("f.txt"), 0);
    TManagerFolderEntry& other = Root().NewFolder(0, nullptr, "O");
    // The file is not inside "O", so that folder refuses and the file stays where it is.
    EXPECT_FALSE(other.RemoveEntry(*file));
    EXPECT_FALSE(Root().RemoveEntry(Root()));
    // The entry is freed by this call, so "file" must not be used after it.
    EXPECT_TRUE(Root().RemoveEntry(*file));
    EXPECT_EQ(Root().FileCount(true), 0);
    // Folders are removed the same way, and "other" refers to nothing from here on.
    EXPECT_TRUE(Root().RemoveEntry(other));
    EXPECT_EQ(Root().FolderCount(true), 0);
}

} // namespace entry_tree_test
} // namespace pelvor::test
