// Writing and reading the project list file, the file depot and file lists.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/host_listing.h"
#include "app/list_file_text.h"
#include "app/list_line.h"
#include "foundation/date_time.h"
#include "foundation/date_time_utc.h"
#include "foundation/path_names.h"
#include "foundation/zel_product.h"
#include "tests/app/project_fixture.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {
namespace list_file_test {

namespace fs = std::filesystem;

// Binary mode keeps line ends and byte order marks as they are on disk, which the byte comparisons
// below rely on. A file that cannot be opened gives an empty string.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ListFileTest : public ProjectTest {
protected:
    // The version line is built from the running product, so the expected text need not change
    // with each release.
    std::string Version() const { return ";v" + RunningProduct().FileVersion; }
    // Each call overwrites the same p.qvc, so a later LoadFromFile reads whatever was saved last.
    // With forWrite the file is a burn job, without it the project itself.
    std::string Saved(bool forWrite) {
        const std::string file = output_.file("p.qvc");
        EXPECT_TRUE(project_->SaveToFile(file, forWrite));
        return Bytes(file);
    }
    ScratchFolder output_;
};

TEST_F(ListFileTest, AnAudioProjectIsWrittenHeaderByHeaderWithItsFileLines) {
    project_->SetProjectMode(PM_AudioCD);
    project_->SetDefaultWriter('E');
    project_->SetDefaultWriteSpeed("8x");
    const std::string a = Source("a.mka");
    const std::string b = Source("b.mka");
    // The second line names its folder with two backslashes and comes out with one in the expected
    // text: folder paths are put in order when the file is added, not copied from the line.
    Root().AddFileList({a + "\t\\", b + "\t\\\\\tc.mka|2"});
    // Comparing the whole text also fixes the order of the header lines. A file keeping its own
    // name gets no name part, whereas the renamed one carries "c.mka" and its stream index.
    EXPECT_EQ(Saved(false), ";type=1\r\n" + Version() + "\r\n;volumelabel=New project\r\n" +
                                ";IncludeKRU=0\r\n;MultisessionDiscPolicy=0\r\n;writespeed=8x\r\n" +
                                ";writedevice=E\r\n;mp3bitrate=128\r\n" + a + "\t\\\r\n" + b +
                                "\t\\\tc.mka|2\r\n");
    // Only after saving the project itself do both hold: nothing is left to save, and the project
    // knows its file.
    EXPECT_TRUE(project_->UpToDate());
    EXPECT_EQ(project_->ProjectFileLocation, output_.file("p.qvc"));
}

TEST_F(ListFileTest, AnMp3ProjectIsWrittenForBurningAsDataWithTheConvertedFiles) {
    // The prober's answer is set by file name, so the test needs no real audio.
    prober_->Answers = {{"a.wav", Measured(60, 1)}};
    project_->SetProjectMode(PM_MP3);
    const std::string a = Source("a.wav");
    Root().AddFileList({a + "\t\\X\\"});
    // Eight characters take in the "\r" as well, which proves that the type is the first line and
    // has one digit only.
    EXPECT_EQ(Saved(false).substr(0, 8), ";type=4\r");
    const std::string burn = Saved(true);
    EXPECT_EQ(burn.substr(0, 8), ";type=0\r");
    EXPECT_NE(burn.find("\r\n" + settings_->MP3TemporaryFolder() + "/X/a.mp3\t\\X\\\ta.mp3\r\n"),
              std::string::npos)
        << burn;
    // The job is not the project, which stays as saved.
    EXPECT_TRUE(project_->UpToDate());
}

TEST_F(ListFileTest, SavingWhatWasLoadedGivesTheSameBytesInEveryMode) {
    prober_->Answers = {{"s.mka", Measured(90, 2)}};
    // One line for each kind of entry: a file in the root, a file renamed in a nested folder, and
    // one with a stream index.
    const std::vector<std::string> lines = {Source("r.txt") + "\t\\",
                                            Source("d/e.txt") + "\t\\F\\G\\\tn.txt",
                                            Source("s.mka") + "\t\\F\\|1"};
    for (const std::uint8_t mode :
         {PM_Data, PM_AudioCD, PM_MP3, PM_CreateISO, PM_Multisession, PM_None}) {
        // The mode is a byte and would be printed as a character; the cast shows its number.
        SCOPED_TRACE(static_cast<int>(mode));
        project_->SetProjectMode(mode);
        // One project object serves all six modes, so the entries of the pass before have to go
        // first.
        project_->Clear();
        project_->SetDefaultWriteSpeed("2.4x");
        project_->SetMP3TargetBitrateKps(192);
        project_->SetProjectName("Label");
        project_->ISOImageInfos().SetOriginalFile(output_.file("made.iso"));
        Root().AddFileList(lines);
        const std::string first = Saved(false);
        ASSERT_TRUE(project_->LoadFromFile(output_.file("p.qvc")));
        EXPECT_EQ(project_->ProjectMode(), mode);
        // This save overwrites the very file just loaded. The comparison still works because the
        // first text is held in memory.
        EXPECT_EQ(Saved(false), first);
        // No UTF-8 byte order mark is written, although the reader accepts one.
        EXPECT_EQ(first.find("\xEF\xBB\xBF"), std::string::npos);
    }
}

// The lines of a saved project or a burn job, read back by the list reader: "source|folder|
// name" each, a folder without files having no source.
std::vector<std::string> ReadBackLines(const std::string& bytes) {
    std::vector<std::string> read;
    std::istringstream in(bytes);
    for (std::string text; std::getline(in, text);) {
        // getline splits at "\n" only. Left in place, the "\r" would stick to the last field and
        // spoil the folder or name.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        TListLine line;
        // Header lines and empty lines drop out here. So would a line with a bad stream index,
        // which then shows as a missing entry in the comparison.
        if (ParseListLine(text, line) != TListLineKind::FileLine) continue;
        // Only the file's name is kept of its source, so the expected lists need not contain the
        // scratch folder's path. A folder without files gives an empty first part.
        read.push_back(FileNamePart(line.Source) + "|" + line.Folder + "|" + line.Name);
    }
    return read;
}

// Folders without files belong to the user's layout: the saved project and every burn job
// name them, and reading the project back makes them again.
TEST_F(ListFileTest, FoldersWithoutFilesAreWrittenAndReadBack) {
    project_->SetProjectMode(PM_Data);
    Root().AddFolder("Empty", nullptr);
    TManagerFolderEntry* withFile = Root().AddFolder("Full", nullptr);
    ASSERT_NE(withFile, nullptr);
    withFile->AddFolder("Inner", nullptr);
    ASSERT_NE(withFile->AddFile(Source("f.txt"), nullptr), nullptr);
    Root().AddFolder("Parent", nullptr)->AddFolder("Child", nullptr);
    // A folder is named on a line of its own only if no other line implies it: Full shows through
    // f.txt and Parent through Child, so neither gets one. Within a folder its files come before
    // its subfolders.
    const std::vector<std::string> expected = {"|\\Empty\\|", "f.txt|\\Full\\|",
                                               "|\\Full\\Inner\\|", "|\\Parent\\Child\\|"};
    EXPECT_EQ(ReadBackLines(Saved(true)), expected);
    // The project has to be saved last, since both calls write p.qvc and the load below must find
    // the project there, not the burn job.
    EXPECT_EQ(ReadBackLines(Saved(false)), expected);

    project_->Clear();
    ASSERT_TRUE(project_->LoadFromFile(output_.file("p.qvc")));
    // The streamed part is evaluated only when the check fails, that is when the list has a first
    // element.
    EXPECT_TRUE(project_->SkippedFiles.empty()) << project_->SkippedFiles.front();
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"Empty\\", "Full\\", "Parent\\"}));
    EXPECT_EQ(TargetNames(Root().GetFolders(1)), (std::vector<std::string>{"Inner\\", "f.txt"}));
    EXPECT_EQ(TargetNames(Root().GetFolders(2)), std::vector<std::string>{"Child\\"});
    EXPECT_EQ(ReadBackLines(Saved(false)), expected);
}

// A list names no folder's source: a folder read back takes the dates of the folder that holds
// its files on disk, where that folder carries its name; one without such a folder (an empty
// one, one named otherwise) the time it is read.
TEST_F(ListFileTest, FoldersReadBackTakeTheDatesOfTheirFoldersOnDisk) {
    // Three origins meet here: "music" added as a whole tree from disk, a file put into a folder
    // of another name than its own, and folders that exist in the project only.
    project_->SetProjectMode(PM_Data);
    Source("music/rock/a.txt");
    const std::string loose = Source("loose/b.txt");
    // Made in the same instant, the two folders would carry the same dates: a swap would pass.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(source_.path() / "music", now - std::chrono::hours(48));
    fs::last_write_time(source_.path() / "music/rock", now - std::chrono::hours(24));
    // Folders without files on disk, below one that holds some.
    fs::create_directories(source_.path() / "music/quiet/inner");
    fs::last_write_time(source_.path() / "music/quiet/inner", now - std::chrono::hours(72));
    fs::last_write_time(source_.path() / "music/quiet", now - std::chrono::hours(96));
    ASSERT_NE(Root().AddEntry((source_.path() / "music").string(), 0), nullptr);
    Root().AddFileList({loose + "\t\\Elsewhere\\"});
    Root().AddFolder("Empty", nullptr)->AddFolder("Inner", nullptr);
    // The returned text is not needed, only the file written for the load below.
    Saved(false);
    project_->Clear();
    // Taken right before loading, this is the lower bound for folders that get the time of
    // reading.
    const TDateTime beforeReading = Now();
    ASSERT_TRUE(project_->LoadFromFile(output_.file("p.qvc")));
    ASSERT_EQ(Root().FolderCount(false), 3);
    const auto folder = [&](const std::string& name) -> const TManagerFolderEntry& {
        for (std::int32_t i = 0; i < Root().FolderCount(false); ++i)
            if (Root().GetFolders(i).TargetName() == name) return Root().GetFolders(i);
        // An unknown name is recorded as a failure, and the root is returned so that the caller
        // still holds a valid reference.
        ADD_FAILURE() << name;
        return Root();
    };
    const TManagerFolderEntry& music = folder("music");
    const TManagerFolderEntry& elsewhere = folder("Elsewhere");
    const TManagerFolderEntry& empty = folder("Empty");

    // Dates on disk are UTC while entries hold local time, hence the conversion. The folder has to
    // exist, as the listing's result is used unchecked.
    const auto modified = [&](const fs::path& folder) {
        return UtcToLocal(ListHostEntry(folder.string())->Data.LastWriteTime);
    };
    // Checks the premise of the test: were the two dates equal on this disk, mixed-up folders
    // would go unnoticed. The expected dates are read from disk, not worked out from the offsets
    // above.
    ASSERT_NE(modified(source_.path() / "music"), modified(source_.path() / "music/rock"));
    EXPECT_EQ(music.ModificationTime, modified(source_.path() / "music"));
    const TManagerFolderEntry* rock = music.FindFolder("rock", true, false);
    const TManagerFolderEntry* quiet = music.FindFolder("quiet", true, false);
    ASSERT_NE(rock, nullptr);
    ASSERT_NE(quiet, nullptr);
    ASSERT_EQ(quiet->FolderCount(false), 1);
    EXPECT_EQ(rock->ModificationTime, modified(source_.path() / "music/rock"));
    // The test sets modification times only, so of the creation time it can ask no more than that
    // there is one.
    EXPECT_NE(rock->CreationTime, 0);
    // The folders without files are those of their names on disk.
    EXPECT_EQ(quiet->ModificationTime, modified(source_.path() / "music/quiet"));
    EXPECT_EQ(quiet->GetFolders(0).ModificationTime,
              modified(source_.path() / "music/quiet/inner"));
    // "loose" on disk is not "Elsewhere": no dates of another folder.
    const TManagerFolderEntry* const undatedOnDisk[] = {&elsewhere, &empty, &empty.GetFolders(0)};
    for (const TManagerFolderEntry* read : undatedOnDisk) {
        SCOPED_TRACE(read->TargetName());
        // The exact moment of reading is unknown, so a lower bound has to do. A date copied from
        // one of the aged folders would lie before it.
        EXPECT_GE(read->ModificationTime, beforeReading);
        EXPECT_GE(read->CreationTime, beforeReading);
    }
}

TEST_F(ListFileTest, ADvdVideoJobNamesItsEmptyAudioFolder) {
    // Only VIDEO_TS is made on disk. The AUDIO_TS folder in the job below therefore comes from the
    // project and not from the source.
    for (const char* name : {"Film/VIDEO_TS/VIDEO_TS.IFO", "Film/VIDEO_TS/VTS_01_1.VOB"})
        Source(name);
    ASSERT_TRUE(project_->LoadFromFile((source_ / "Film/VIDEO_TS/VIDEO_TS.IFO").string()));
    EXPECT_EQ(ReadBackLines(Saved(true)),
              (std::vector<std::string>{"VIDEO_TS.IFO|\\VIDEO_TS\\|", "VTS_01_1.VOB|\\VIDEO_TS\\|",
                                        "|\\AUDIO_TS\\|"}));
}

TEST_F(ListFileTest, AnAudioCdJobListsItsTracksInTheirMovedOrder) {
    project_->SetProjectMode(PM_AudioCD);
    // Lines without a target folder put their files into the root, which the job then writes as
    // "\".
    Root().AddFileList({Source("1.wav"), Source("2.wav"), Source("3.wav")});
    ASSERT_EQ(Root().FileCount(false), 3);
    // The third file is moved to the place of the second: 1, 2, 3 becomes 1, 3, 2. Sorting by name
    // would undo this and fail the check below.
    project_->MoveEntries(Root().GetFiles(2), Root().GetFiles(1));
    EXPECT_EQ(ReadBackLines(Saved(true)),
              (std::vector<std::string>{"1.wav|\\|", "3.wav|\\|", "2.wav|\\|"}));
}

// A project file is untrusted: a target that climbs out of the disc's root is refused with
// its line, and a line whose file is gone leaves no folder made only for it.
TEST_F(ListFileTest, TargetsLeavingTheRootAndMissingFilesLeaveNothingBehind) {
    const std::string kept = Source("kept.txt");
    // One line tries to leave through its folder, the next through its file name; both ways have
    // to be refused.
    const std::string escaping = kept + "\t\\..\\..\\..\\escape\\";
    const std::string renamedUp = kept + "\t\\Safe\\\t..";
    const std::string missing = (source_.path() / "gone.txt").string() + "\t\\Gone\\Deeper\\";
    const std::string project =
        output_
            .Write("in.qvc", ";type=0\r\n" + escaping + "\r\n" + renamedUp + "\r\n" + missing +
                                 "\r\n" + kept + "\t\\Safe\\\r\n")
            .string();
    ASSERT_TRUE(project_->LoadFromFile(project));
    // "Safe" is there because of the last line alone, and "Gone" does not appear although its line
    // names two folders.
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"Safe\\"});
    EXPECT_EQ(TargetNames(Root().GetFolders(0)), std::vector<std::string>{"kept.txt"});
    const std::string reason = " (Target folder or name holds \"..\" or \".\")";
    // Refused lines are reported whole with the reason behind them, a missing file by its path
    // alone. The order is that of the list.
    EXPECT_EQ(project_->SkippedFiles,
              (std::vector<std::string>{escaping + reason, renamedUp + reason,
                                        "\"" + (source_.path() / "gone.txt").string() +
                                            "\" is no longer available"}));
    EXPECT_EQ(Saved(true).find(".."), std::string::npos);
}

// A line naming its file's target name is settled on that name: one taken is asked about as
// any file of a taken name, and kept both, the file takes the conflict rule's numbered name;
// the file's own name, taken or not, plays no part. A line of a name the project's own other
// line holds (a file renamed beside a file of its source's name) asks nothing.
TEST_F(ListFileTest, AListedTargetNameIsTheOneSettled) {
    const std::string first = Source("a/file00.txt", 10);
    const std::string second = Source("b/file00.txt", 20);
    const std::string third = Source("c/f00000.txt", 30);
    // Where f00000.txt is taken and both are kept, the new file becomes f00000_1.txt. A listed
    // name without an extension gets that of its source, so "notes" becomes "notes.txt". The
    // length of Shown is also the count AddFileList has to return.
    const struct {
        const char* Name;
        std::vector<std::string> Lines;
        TConflictChoice Answer;
        int Asked;
        std::vector<std::string> Shown;
    } cases[] = {
        {"a renamed file beside one of its source's name",
         {first + "\t\\d10\\", second + "\t\\d10\\\tf00000.txt"},
         TConflictChoice::None,
         0,
         {"file00.txt", "f00000.txt"}},
        {"the same the other way round",
         {second + "\t\\d10\\\tf00000.txt", first + "\t\\d10\\"},
         TConflictChoice::None,
         0,
         {"f00000.txt", "file00.txt"}},
        {"a listed name taken, both kept",
         {third + "\t\\d10\\", second + "\t\\d10\\\tf00000.txt"},
         TConflictChoice::KeepBoth,
         1,
         {"f00000.txt", "f00000_1.txt"}},
        {"a listed name taken, the file there kept",
         {third + "\t\\d10\\", second + "\t\\d10\\\tf00000.txt"},
         TConflictChoice::KeepExisting,
         1,
         {"f00000.txt"}},
        {"a listed name without its extension",
         {second + "\t\\d10\\\tnotes"},
         TConflictChoice::None,
         0,
         {"notes.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        project_->Clear();
        project_->SetProjectMode(PM_Data);
        int asked = 0;
        // The handler refers to this pass's counter and case, so every pass has to install its
        // own.
        project_->OnFoundFileDoublon = [&](TManagerBaseEntry& existing, const std::string&,
                                           TFileDuplicatePolicySet&, TFileCompareResult,
                                           TConflictChoice& choice) {
            ++asked;
            // The entry in dispute is the one holding the listed name, never one named like the
            // source, file00.txt.
            EXPECT_EQ(existing.TargetName(), "f00000.txt");
            choice = c.Answer;
        };
        // A file turned away by KeepExisting is not counted: two lines then give 1.
        EXPECT_EQ(Root().AddFileList(c.Lines), static_cast<std::int32_t>(c.Shown.size()));
        EXPECT_EQ(asked, c.Asked);
        ASSERT_EQ(Root().FolderCount(false), 1);
        EXPECT_EQ(TargetNames(Root().GetFolders(0)), c.Shown);
    }
}

TEST_F(ListFileTest, ReadersTakeEveryEncodingAndLineEnd) {
    const std::string a = Source("a.txt");
    const std::string b = Source("b.txt");
    // "\r\n", "\n" and "\r" all end lines within this one text, so a reader that settles on the
    // first kind it meets would fail.
    const std::string text = ";type=0\r\n;volumelabel=Mixed\n" + a + "\t\\\r" + b + "\t\\X\\\r\n";
    output_.Write("plain.qvc", text);
    const std::string src = Quote(output_ / "plain.qvc");
    output_.Write("u8.qvc", "\xEF\xBB\xBF" + text);
    // The marks are written by hand because iconv adds none when the byte order is named. Its
    // output is therefore appended with ">>"; a plain ">" would wipe the mark.
    output_.Write("le.qvc", "\xFF\xFE");
    output_.Write("be.qvc", "\xFE\xFF");
    ASSERT_EQ(
        RunPeer("iconv -f UTF-8 -t UTF-16LE " + src + " >> " + Quote(output_ / "le.qvc")).Status,
        0);
    ASSERT_EQ(
        RunPeer("iconv -f UTF-8 -t UTF-16BE " + src + " >> " + Quote(output_ / "be.qvc")).Status,
        0);
    // All four files carry the same text, so the same project has to come out of each.
    for (const char* name : {"plain.qvc", "u8.qvc", "le.qvc", "be.qvc"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(project_->LoadFromFile(output_.file(name)));
        EXPECT_EQ(project_->ProjectName(), "Mixed");
        EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"X\\", "a.txt"}));
        EXPECT_TRUE(project_->SkippedFiles.empty());
    }
}

// Empty lines, breaks of every kind side by side and a text without a final break each
// split where a reader of the file sees a line end, no more and no fewer.
TEST_F(ListFileTest, LinesSplitAtEveryBreakAndKeepEmptyOnes) {
    using namespace std::string_literals;
    // "\r\n" is one break but "\n\r" is two, so "a\n\rb\r" has an empty line in the middle. A
    // break at the very end opens no further line. The last text needs its s suffix, as a plain
    // literal would end at the zero byte.
    const struct {
        std::string Bytes;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"a", {"a"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\r\nb\n\n", {"a", "", "b", ""}},
        {"a\n\rb\r", {"a", "", "b"}},
        {"a\0b\r\n"s, {"a\0b"s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        output_.Write("lines.txt", c.Bytes);
        TListFileText text;
        ASSERT_TRUE(ReadListFileText(output_.file("lines.txt"), text));
        EXPECT_EQ(text.Lines, c.Lines);
        // A zero byte within a line does not make it bad text.
        EXPECT_TRUE(text.BadLines.empty());
    }
}

TEST_F(ListFileTest, BadNumbersAndBadTextCostOnlyTheirOwnLine) {
    const std::string a = Source("a.txt");
    const std::string b = Source("b.txt");
    // Bad header values fall back to defaults, here 128 and FUP_ASK, and are not reported. Bad
    // file lines are left out and reported, and the good line after them is still taken.
    output_.Write("bad.qvc", ";type=0\r\n;mp3bitrate=fast\r\n;FileUpdatePolicy=77\r\n" + a +
                                 "\t\\|x\r\nbad\xFF\r\n" + b + "\t\\\r\n");
    ASSERT_TRUE(project_->LoadFromFile(output_.file("bad.qvc")));
    EXPECT_EQ(project_->MP3TargetBitrateKps(), 128);
    EXPECT_EQ(project_->MultisessionInfos().FileUpdatePolicy, FUP_ASK);
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"b.txt"});
    // The line of invalid text comes first although it stands second in the file: text is checked
    // while the file is read, before any line is taken as an entry.
    EXPECT_EQ(project_->SkippedFiles,
              (std::vector<std::string>{"bad\xFF (Line is not valid text)",
                                        a + "\t\\|x (Audio stream index is not a whole number)"}));
}

TEST_F(ListFileTest, TheExtensionIsComparedWithoutCaseAndATypeIsNeeded) {
    const std::string a = Source("a.txt");
    output_.Write("X.QVC", ";type=0\r\n" + a + "\t\\\r\n");
    EXPECT_TRUE(project_->LoadFromFile(output_.file("X.QVC")));
    EXPECT_EQ(Root().FileCount(true), 1);
    output_.Write("untyped.qvc", a + "\t\\\r\n");
    EXPECT_FALSE(project_->LoadFromFile(output_.file("untyped.qvc")));
    // The file loaded a moment ago is gone too: a load that is refused does not bring back the
    // earlier content.
    EXPECT_EQ(Root().FileCount(true), 0);
    EXPECT_FALSE(project_->LoadFromFile(output_.file("missing.qvc")));
}

TEST_F(ListFileTest, AFailedWriteAnswersFalse) {
    // A folder with something in it holds the target's name, so no file can be put in its place.
    fs::create_directories(output_ / "taken.qvc/inside");
    project_->SetProjectMode(PM_Data);
    EXPECT_FALSE(project_->SaveToFile(output_.file("taken.qvc"), false));
    EXPECT_TRUE(fs::is_directory(output_ / "taken.qvc/inside"));
    // A failed save must not leave its path behind, or the project would point to a file that was
    // never written.
    EXPECT_TRUE(project_->ProjectFileLocation.empty());
}

TEST_F(ListFileTest, TheDepotIsTakenAwayBeforeItIsRead) {
    const std::string depot = output_.file("depotfile.qvc");
    output_.Write("depotfile.qvc", Source("a.txt") + "\t\\\r\n\r\n" + Source("b.txt") + "\t\\\r\n");
    // The name used for taking the depot away is occupied by a leftover, which has to survive. The
    // import must move on to another name and clean that one up, as the last two checks show.
    output_.Write("depotfile.qvc.importing", "left by an import that did not end\r\n");
    const std::string late = Source("late.txt") + "\t\\";
    bool appended = false;
    project_->OnFileScanProgress = [&](TManagerBaseEntry*, TFileScanProgressOp op, bool&, double) {
        // Progress is reported repeatedly; the flag lets the depot be started again only once.
        if (op != Sc_FileScanProgress || appended) return;
        appended = true; // another program starts a new depot meanwhile
        // Append mode creates the file if it is gone. That leaves the late line alone in it,
        // provided the old depot was moved away before reading began.
        std::ofstream(depot, std::ios::app) << late << "\r\n";
    };
    ASSERT_TRUE(project_->LoadFromFile(depot));
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"a.txt", "b.txt"}));
    // This proves both halves: the old lines are no longer in the depot, and the new one was
    // neither read nor deleted by the import under way.
    EXPECT_EQ(Bytes(depot), late + "\r\n");
    EXPECT_EQ(Bytes(depot + ".importing"), "left by an import that did not end\r\n");
    EXPECT_FALSE(fs::exists(depot + ".importing1"));
}

TEST_F(ListFileTest, ListsNamingThemselvesAreNotOpenedAgain) {
    const std::string depot = output_.file("depotfile.qvc");
    // The depot's only line is its own path. Following it would never end, so the load has to give
    // up.
    output_.Write("depotfile.qvc", depot + "\r\n");
    EXPECT_FALSE(project_->LoadFromFile(depot));
    const std::string list = output_.file("FILELIST.KXC");
    output_.Write("FILELIST.KXC", list + "\r\n");
    EXPECT_TRUE(project_->LoadFromFile(list)); // taken as a file of the list
    EXPECT_TRUE(fs::exists(list));

    // A one-line depot naming a project opens the project and is then deleted.
    project_->SetProjectMode(PM_Data);
    // The load before left its entry in the project, which would otherwise be saved into p.qvc as
    // well.
    project_->Clear();
    Root().AddFileList({Source("p.txt") + "\t\\"});
    Saved(false);
    output_.Write("depotfile.qvc", output_.file("p.qvc") + "\r\n");
    EXPECT_TRUE(project_->LoadFromFile(depot));
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"p.txt"});
    EXPECT_FALSE(fs::exists(depot));
}

} // namespace list_file_test
} // namespace pelvor::test
