// Images, DVD-Video and Blu-ray folders and earlier sessions put into the project.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/burn_hand_off.h"
#include "app/list_line.h"
#include "app/project_room.h"
#include "app/replaced_disc_files.h"
#include "app/title_files.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "tests/app/project_fixture.h"
#include "tests/app/scripted_prompt.h"
#include "tests/app/standin_burn_engine.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/common/peer_tools.h"
#include "tests/dvd/dvd_fixtures.h"

namespace pelvor::test {
namespace project_imports_test {

namespace fs = std::filesystem;

// The files of the project as "/path" with their sizes, as isoinfo -J -f lists them.
void ListProject(const TManagerFolderEntry& folder, const std::string& path,
                 std::map<std::string, std::int64_t>& files) {
    for (std::int32_t i = 0; i < folder.FileCount(false); ++i)
        files[path + "/" + folder.GetFiles(i).TargetName()] = folder.GetFiles(i).Size;
    for (std::int32_t i = 0; i < folder.FolderCount(false); ++i)
        ListProject(folder.GetFolders(i), path + "/" + folder.GetFolders(i).TargetName(), files);
}

// The target paths (\BDMV\PLAYLIST\00000.MPL) of the files a burn job of the project names.
std::set<std::string> JobTargets(TPelvorProject& project, const std::string& job) {
    EXPECT_TRUE(project.SaveToFile(job, true));
    std::set<std::string> targets;
    for (const std::string& text : JobLines(job)) {
        TListLine line;
        if (ParseListLine(text, line) != TListLineKind::FileLine || line.Source.empty()) continue;
        targets.insert(line.Folder + (line.Name.empty() ? FileNamePart(line.Source) : line.Name));
    }
    return targets;
}

// A project file's text of these lines, as this program, an older one or a hand wrote it.
std::string ListText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

class ProjectImportsTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        images_.Write("src/A/B/deep.txt", std::string(1234, 'd'));
        images_.Write("src/A/one.txt", std::string(10, 'o'));
        images_.Write("src/top.txt", std::string(3, 't'));
    }
    // A file of a DVD-Video folder below the scratch folder: the authored disc's own where it
    // has one of the name (the information files a player reads), else a stand-in.
    void DvdMember(const std::string& name) {
        const fs::path authored = fs::path(testing::AuthoredDvd("pal_one").folder) /
                                  Utf8UpperCase(fs::path(name).filename().string());
        if (!fs::exists(authored)) {
            Source(name);
            return;
        }
        fs::copy_file(authored, source_.Write(name, ""), fs::copy_options::overwrite_existing);
    }
    ScratchFolder images_;
};

TEST_F(ProjectImportsTest, ImagesGiveTheirTreeAndTheirVolumeName) {
    const struct {
        const char* Maker;
        const char* Expected;
    } cases[] = {
        {"genisoimage -quiet -J -udf -V UDFNAME", "UDFNAME"},
        {"genisoimage -quiet -J -V JOLIETNAME", "JOLIETNAME"},
        {"xorriso -as mkisofs -quiet -J -V JOLIETX", "JOLIETX"},
        {"genisoimage -quiet -V ISONAME", "ISONAME"},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Maker);
        const std::string image = images_.file("i" + std::to_string(row++) + ".iso");
        const Result made =
            RunPeer(std::string(c.Maker) + " -o " + Quote(image) + " " + Quote(images_ / "src"));
        ASSERT_EQ(made.Status, 0) << made.Output;
        ASSERT_TRUE(project_->LoadFromFile(image));
        EXPECT_EQ(project_->ProjectMode(), PM_BurnISO);
        EXPECT_EQ(project_->ProjectName(), c.Expected);
        // Burned as it is, the image takes its own size on the disc.
        EXPECT_EQ(project_->DiscBytesNeeded(), static_cast<std::int64_t>(fs::file_size(image)));
        EXPECT_TRUE(project_->UpToDate());

        std::map<std::string, std::int64_t> files;
        ListProject(Root(), "", files);
        if (std::string(c.Expected) != "ISONAME") {
            const Result listed = RunPeer("isoinfo -J -f -i " + Quote(image));
            ASSERT_EQ(listed.Status, 0) << listed.Output;
            for (const auto& entry : files)
                EXPECT_NE(listed.Output.find(entry.first + "\n"), std::string::npos) << entry.first;
            EXPECT_EQ(files.at("/A/B/deep.txt"), 1234);
            EXPECT_EQ(Root().FindFile("deep.txt", true, true)->OriginalPath,
                      "iso<" + image + ">\\A\\B\\deep.txt");
        }
        EXPECT_EQ(files.size(), 3u);
    }
}

// An image that cannot be read opens nothing and leaves the reason for the user: the
// reader's own words, else what the file is.
TEST_F(ProjectImportsTest, AnImageThatCannotBeReadLeavesItsReason) {
    const std::string image = images_.file("cut.iso");
    ASSERT_EQ(
        RunPeer("genisoimage -quiet -J -o " + Quote(image) + " " + Quote(images_ / "src")).Status,
        0);
    fs::resize_file(image, 20 * 2048); // the volume descriptors, not the tables they name
    const struct {
        std::string File;
        const char* Reason;
    } cases[] = {
        {image, "Damaged file system: the path table at sector"},
        {images_.Write("empty.iso", "").string(), "the file is empty"},
        {images_.Write("text.iso", std::string(40000, 't')).string(),
         "it holds no ISO 9660, Joliet or UDF file system"},
        {images_.file("missing.iso"), "the file does not exist"},
        {images_.Write("no_type.qvc", ";volumelabel=x\r\n").string(),
         "it has no valid \";type=\" line: it is not a project file"},
        {images_.Write("other.bin", "x").string(),
         "it is not a project, an ISO image, a DVD-Video or Blu-ray index or a file list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_FALSE(project_->LoadFromFile(c.File));
        EXPECT_EQ(project_->LoadFailure.rfind(c.Reason, 0), 0u) << project_->LoadFailure;
    }
    const std::string good = images_.file("good.iso");
    ASSERT_EQ(RunPeer("genisoimage -quiet -o " + Quote(good) + " " + Quote(images_ / "src")).Status,
              0);
    EXPECT_TRUE(project_->LoadFromFile(good));
    EXPECT_EQ(project_->LoadFailure, "");
}

TEST_F(ProjectImportsTest, ADvdFolderIsTakenReadOnlyAndNamedAfterItsDisc) {
    for (const char* name :
         {"Movies/Film/VIDEO_TS/VIDEO_TS.IFO", "Movies/Film/VIDEO_TS/VIDEO_TS.BUP",
          "Movies/Film/VIDEO_TS/VTS_01_0.IFO", "Movies/Film/VIDEO_TS/VTS_01_1.VOB",
          "Movies/Film/VIDEO_TS/notes.txt"})
        DvdMember(name);
    project_->SetProjectMode(PM_AudioCD);
    ASSERT_TRUE(project_->LoadFromFile((source_ / "Movies/Film/VIDEO_TS/VIDEO_TS.IFO").string()));
    EXPECT_EQ(project_->ProjectMode(), PM_DVDVideo);
    EXPECT_EQ(project_->ProjectModeTitle(), "DVD Video project");
    EXPECT_EQ(project_->ProjectName(), "Film");
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"VIDEO_TS\\", "AUDIO_TS\\"}));
    const TManagerFolderEntry& videoTs = Root().GetFolders(0);
    EXPECT_EQ(videoTs.State, BS_ReadOnly);
    EXPECT_EQ(Root().GetFolders(1).State, BS_ReadOnly);
    EXPECT_EQ(TargetNames(videoTs), (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO",
                                                              "VTS_01_0.IFO", "VTS_01_1.VOB"}));
    // The DVD mode's types apply: the note stays out.
    EXPECT_EQ(project_->SkippedFiles,
              std::vector<std::string>{(source_ / "Movies/Film/VIDEO_TS/notes.txt").string() +
                                       " (File incompatible with current project)"});
}

// Wherever the index lies, in the disc's VIDEO_TS folder or at the root of a disc folder
// copied without one, the disc folder names the disc, VIDEO_TS holds the title files (and no
// folder), and AUDIO_TS is the disc folder's own or an empty one. The disc's job names the
// same files in the same places.
TEST_F(ProjectImportsTest, TitleFilesAtTheRootOfADiscFolderAreItsVideoTs) {
    const std::set<std::string> kTitleTargets = {
        "\\VIDEO_TS\\VIDEO_TS.IFO", "\\VIDEO_TS\\VIDEO_TS.BUP", "\\VIDEO_TS\\VTS_01_0.IFO",
        "\\VIDEO_TS\\VTS_01_1.VOB"};
    const struct {
        const char* Name;
        std::vector<std::string> Files; // below the scratch folder
        std::vector<std::string> EmptyFolders;
        const char* Index;
        const char* Named;
        std::set<std::string> Job;
    } cases[] = {
        {"in its VIDEO_TS folder",
         {"in/Film/VIDEO_TS/VIDEO_TS.IFO", "in/Film/VIDEO_TS/VIDEO_TS.BUP",
          "in/Film/VIDEO_TS/VTS_01_0.IFO", "in/Film/VIDEO_TS/VTS_01_1.VOB"},
         {},
         "in/Film/VIDEO_TS/VIDEO_TS.IFO",
         "Film",
         kTitleTargets},
        {"at the root, with empty VIDEO_TS and AUDIO_TS folders",
         {"in/Root/VIDEO_TS.IFO", "in/Root/VIDEO_TS.BUP", "in/Root/VTS_01_0.IFO",
          "in/Root/VTS_01_1.VOB"},
         {"in/Root/VIDEO_TS", "in/Root/AUDIO_TS"},
         "in/Root/VIDEO_TS.IFO",
         "Root",
         kTitleTargets},
        {"at the root, with an AUDIO_TS holding a file and a folder of extras",
         {"in/Full/VIDEO_TS.IFO", "in/Full/VIDEO_TS.BUP", "in/Full/VTS_01_0.IFO",
          "in/Full/VTS_01_1.VOB", "in/Full/AUDIO_TS/ATS_01_0.IFO", "in/Full/extras/VTS_02_1.VOB"},
         {},
         "in/Full/VIDEO_TS.IFO",
         "Full",
         {"\\VIDEO_TS\\VIDEO_TS.IFO", "\\VIDEO_TS\\VIDEO_TS.BUP", "\\VIDEO_TS\\VTS_01_0.IFO",
          "\\VIDEO_TS\\VTS_01_1.VOB", "\\AUDIO_TS\\ATS_01_0.IFO"}},
        {"at the root, in lower case",
         {"in/low/video_ts.ifo", "in/low/video_ts.bup", "in/low/vts_01_0.ifo",
          "in/low/vts_01_1.vob"},
         {"in/low/video_ts"},
         "in/low/video_ts.ifo",
         "low",
         kTitleTargets},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const std::string& file : c.Files)
            DvdMember(file);
        for (const std::string& folder : c.EmptyFolders)
            fs::create_directories(source_ / folder);
        project_->SetProjectMode(PM_Data);
        ASSERT_TRUE(project_->LoadFromFile((source_ / c.Index).string()));
        EXPECT_EQ(project_->ProjectName(), c.Named);
        EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"VIDEO_TS\\", "AUDIO_TS\\"}));
        EXPECT_EQ(Root().GetFolders(0).FolderCount(true), 0);
        EXPECT_EQ(Root().GetFolders(0).State, BS_ReadOnly);
        EXPECT_EQ(Root().GetFolders(1).State, BS_ReadOnly);
        EXPECT_EQ(JobTargets(*project_, (source_ / "job.qvc").string()), c.Job);
        EXPECT_EQ(project_->SkippedFiles, std::vector<std::string>{});
    }
}

// The files of a disc structure opened from its index are read-only with their folders:
// none is moved out, nothing is moved in. A folder the user made stays the user's.
TEST_F(ProjectImportsTest, TheFilesOfAnOpenedDiscStructureAreReadOnly) {
    for (const char* name :
         {"Film/VIDEO_TS/VIDEO_TS.IFO", "Film/VIDEO_TS/VIDEO_TS.BUP", "Film/VIDEO_TS/VTS_01_1.VOB"})
        Source(name);
    ASSERT_TRUE(project_->LoadFromFile((source_ / "Film/VIDEO_TS/VIDEO_TS.IFO").string()));
    TManagerFolderEntry& videoTs = Root().GetFolders(0);
    TManagerFolderEntry& mine = Root().NewFolder(0, nullptr, "mine");
    TManagerFileEntry& backup = *videoTs.FindFile("VIDEO_TS.BUP", true, false);
    EXPECT_TRUE(backup.ReadOnly());
    EXPECT_FALSE(mine.ReadOnly());
    EXPECT_FALSE(project_->MoveEntries(backup, mine));
    EXPECT_FALSE(project_->MoveEntries(backup, Root()));
    EXPECT_FALSE(project_->MoveEntries(mine, videoTs));
    EXPECT_EQ(TargetNames(videoTs),
              (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_1.VOB"}));
    EXPECT_EQ(mine.Parent(), &Root());
}

// A disc structure saved with the project stays read-only when the project opens again, its
// own files as its index names them; a project saved before that was kept opens as it did,
// and a line naming the root or no folder makes nothing read-only.
TEST_F(ProjectImportsTest, ADiscStructureStaysReadOnlyInItsSavedProject) {
    for (const char* name : {"Film/VIDEO_TS/VIDEO_TS.IFO", "Film/VIDEO_TS/VIDEO_TS.BUP"})
        Source(name);
    ASSERT_TRUE(project_->LoadFromFile((source_ / "Film/VIDEO_TS/VIDEO_TS.IFO").string()));
    Root().NewFolder(0, nullptr, "mine");
    const std::string saved = (source_ / "film.qvc").string();
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    const std::string job = (source_ / "job.qvc").string();
    ASSERT_TRUE(project_->SaveToFile(job, true));
    for (const std::string& line : JobLines(job))
        EXPECT_EQ(line.find("readonlyfolder"), std::string::npos) << line;
    std::vector<std::string> older;
    for (const std::string& line : JobLines(saved))
        if (line.find("readonlyfolder") == std::string::npos) older.push_back(line);
    const struct {
        const char* Name;
        std::vector<std::string> Lines;
        bool ReadOnly;
    } cases[] = {
        {"saved by this program", JobLines(saved), true},
        {"saved before", older, false},
        {"the root named",
         [&] {
             std::vector<std::string> lines = older;
             lines.insert(lines.begin() + 1, ";READONLYFOLDER=\\");
             lines.insert(lines.begin() + 1, ";readonlyfolder=\\nowhere\\");
             return lines;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(
            project_->LoadFromFile(source_.Write("written.qvc", ListText(c.Lines)).string()));
        const TManagerFileEntry* backup = Root().FindFile("VIDEO_TS.BUP", true, true);
        ASSERT_NE(backup, nullptr);
        EXPECT_EQ(backup->ReadOnly(), c.ReadOnly);
        EXPECT_EQ(Root().FindFolder("AUDIO_TS", true, false)->ReadOnly(), c.ReadOnly);
        EXPECT_FALSE(Root().FindFolder("mine", true, false)->ReadOnly());
        EXPECT_FALSE(Root().ReadOnly());
        EXPECT_TRUE(project_->UpToDate());
    }
}

TEST_F(ProjectImportsTest, AnIndexOutsideItsFolderIsRefusedBeforeAnythingIsLost) {
    project_->SetProjectMode(PM_Data);
    Root().AddEntry(Source("keep.txt"), 0);
    Source("elsewhere/INDEX.BDMV");
    EXPECT_FALSE(project_->LoadBDIndexFile((source_ / "elsewhere/INDEX.BDMV").string()));
    EXPECT_FALSE(project_->LoadDVDIndexFile((source_ / "none/VIDEO_TS.IFO").string()));
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(project_->ProjectMode(), PM_Data);
}

TEST_F(ProjectImportsTest, ABluRayFolderBringsItsCompanionFolders) {
    for (const char* name : {"BDMV/Disc/BDMV/index.bdmv", "BDMV/Disc/BDMV/MovieObject.bdmv",
                             "BDMV/Disc/BDMV/STREAM/00000.m2ts", "BDMV/Disc/CERTIFICATE/id.bdmv"})
        Source(name);
    ASSERT_TRUE(project_->LoadFromFile((source_ / "BDMV/Disc/BDMV/index.bdmv").string()));
    EXPECT_EQ(project_->ProjectMode(), PM_BluRay);
    EXPECT_EQ(project_->ProjectName(), "Disc");
    // Only the last folder of the path is replaced: no "CERTIFICATE/Disc/..." is looked for.
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"BDMV\\", "CERTIFICATE\\"}));
    EXPECT_EQ(Root().FileCount(true), 4);
}

// Every member of the structure reaches the burn job, in the long names of a BDMV tree and the
// 8.3 names of an AVCHD one, their backup copies included.
TEST_F(ProjectImportsTest, EveryFileOfABluRayStructureReachesTheJob) {
    const struct {
        const char* Index;
        std::vector<std::string> Members; // below the disc folder
    } cases[] = {
        {"BDMV/index.bdmv",
         {"BDMV/index.bdmv", "BDMV/MovieObject.bdmv", "BDMV/PLAYLIST/00000.mpls",
          "BDMV/PLAYLIST/00001.mpls", "BDMV/CLIPINF/00000.clpi", "BDMV/STREAM/00000.m2ts",
          "BDMV/STREAM/SSIF/00000.ssif", "BDMV/AUXDATA/sound.bdmv", "BDMV/AUXDATA/00000.otf",
          "BDMV/BDJO/00000.bdjo", "BDMV/JAR/00000.jar", "BDMV/META/DL/bdmt_eng.xml",
          "BDMV/META/DL/thumb.jpg", "BDMV/BACKUP/index.bdmv", "BDMV/BACKUP/MovieObject.bdmv",
          "BDMV/BACKUP/PLAYLIST/00000.mpls", "BDMV/BACKUP/CLIPINF/00000.clpi",
          "CERTIFICATE/id.bdmv"}},
        {"BDMV/INDEX.BDM",
         {"BDMV/INDEX.BDM", "BDMV/MOVIEOBJ.BDM", "BDMV/PLAYLIST/00000.MPL",
          "BDMV/CLIPINF/00000.CPI", "BDMV/STREAM/00000.MTS", "BDMV/STREAM/SSIF/00000.SSF",
          "BDMV/BACKUP/INDEX.BDM", "BDMV/BACKUP/MOVIEOBJ.BDM", "BDMV/BACKUP/PLAYLIST/00000.MPL",
          "BDMV/BACKUP/CLIPINF/00000.CPI"}},
    };
    // The database files a player reads are real ones (every playlist plays the clip
    // "00000"), so that the structure plays; every other member is a stand-in.
    const auto kindOf = [](const fs::path& member) {
        const std::string folder = member.parent_path().filename().string();
        return folder == "PLAYLIST" || folder == "CLIPINF" ? member.extension().string()
                                                           : member.filename().string();
    };
    std::map<std::string, fs::path> readable;
    for (const bool avchd : {false, true}) {
        testing::BdTree tree = testing::OneClipBdTree(0, avchd);
        tree.clips[0].name = "00000";
        tree.playlists[0].blkPlayList.PlayItems[0].ClipinformationFileName = "00000";
        const fs::path bdmv =
            testing::WriteBdTree(images_ / (avchd ? "avchd" : "bdmv"), tree) / "BDMV";
        for (const auto& file : fs::recursive_directory_iterator(bdmv))
            if (file.is_regular_file() && !file.is_symlink())
                readable[kindOf(file.path())] = file.path();
    }
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        const std::string disc = "disc" + std::to_string(row++) + "/";
        std::set<std::string> expected;
        for (const std::string& member : c.Members) {
            const auto real = readable.find(kindOf(member));
            if (real != readable.end())
                fs::copy_file(real->second, source_.Write(disc + member, ""),
                              fs::copy_options::overwrite_existing);
            else
                Source(disc + member);
            std::string target = "\\" + member;
            std::replace(target.begin(), target.end(), '/', '\\');
            expected.insert(target);
        }
        ASSERT_TRUE(project_->LoadFromFile((source_ / disc / c.Index).string()));
        EXPECT_EQ(project_->ProjectMode(), PM_BluRay);
        EXPECT_EQ(project_->SkippedFiles, std::vector<std::string>{});
        EXPECT_EQ(JobTargets(*project_, (source_ / (disc + "job.qvc")).string()), expected);
    }
}

// A DVD-Video or Blu-ray folder whose index names a title file it lacks opens, saying which
// file is missing, and a burn names it again before any job is written; a whole folder says
// nothing. A DVD's information files are read as players read them: a damaged one (here a
// manager naming more title sets than a disc holds) or a missing one through its backup.
TEST_F(ProjectImportsTest, ADiscFolderLackingATitlesFileNamesItOnOpeningAndBeforeAJob) {
    const testing::DvdFixture& dvd = testing::AuthoredDvd("pal_one");
    const auto copyDvd = [&](const fs::path& to) {
        fs::create_directories(to);
        fs::copy(dvd.folder, to / "VIDEO_TS");
        return to / "VIDEO_TS/VIDEO_TS.IFO";
    };
    // A copy whose VIDEO_TS is then spoilt; players read a damaged or missing IFO's backup.
    const auto spoiltDvd = [&](std::function<void(const fs::path&)> spoil) {
        return [=](const fs::path& to) {
            const fs::path index = copyDvd(to);
            spoil(index.parent_path());
            return index;
        };
    };
    const auto managerOfEveryTitleSet = [](const fs::path& videoTs) {
        std::fstream manager(videoTs / "VIDEO_TS.IFO",
                             std::ios::in | std::ios::out | std::ios::binary);
        manager.seekp(0x3E); // the number of title sets: 65535
        manager.write("\xFF\xFF", 2);
    };
    const auto titleSetOnlyInItsBackup = [](const fs::path& videoTs) {
        fs::remove(videoTs / "VTS_01_0.IFO");
    };
    // The index and movie objects kept again in BDMV/BACKUP, as a disc holds them.
    const auto withBackup = [](const fs::path& index) {
        const fs::path bdmv = index.parent_path();
        fs::create_directories(bdmv / "BACKUP");
        for (const char* file : {"index.bdmv", "MovieObject.bdmv"})
            fs::copy_file(bdmv / file, bdmv / "BACKUP" / file);
        return index;
    };
    const auto writeBd = [](const fs::path& to, bool avchd) {
        testing::BdTree tree = testing::OneClipBdTree(0, avchd);
        const fs::path disc = testing::WriteBdTree(to, tree);
        return disc / (avchd ? "BDMV/INDEX.BDM" : "BDMV/index.bdmv");
    };
    const struct {
        const char* Name;
        std::function<fs::path(const fs::path&)> Write; // answers the index to open
        const char* Missing;                            // below the index's folder; none: whole
        // Below the index's folder: the files overwritten, and those of them no copy reads.
        std::vector<const char*> Damaged = {};
        std::vector<const char*> Unreadable = {};
    } cases[] = {
        {"VIDEO_TS", copyDvd, "VTS_01_1.VOB"},
        {"VIDEO_TS, whole", copyDvd, nullptr},
        {"VIDEO_TS, a manager naming 65535 title sets", spoiltDvd(managerOfEveryTitleSet),
         "VTS_01_1.VOB"},
        {"VIDEO_TS, a title set only in its backup", spoiltDvd(titleSetOnlyInItsBackup),
         "VTS_01_1.VOB"},
        {"BDMV", [&](const fs::path& to) { return writeBd(to, false); }, "STREAM/00001.m2ts"},
        {"AVCHD", [&](const fs::path& to) { return writeBd(to, true); }, "STREAM/00001.MTS"},
        {"BDMV, whole", [&](const fs::path& to) { return writeBd(to, false); }, nullptr},
        {"VIDEO_TS, the manager damaged", copyDvd, nullptr, {"VIDEO_TS.IFO"}},
        {"VIDEO_TS, the manager and its backup damaged",
         copyDvd,
         nullptr,
         {"VIDEO_TS.IFO", "VIDEO_TS.BUP"},
         {"VIDEO_TS.IFO"}},
        {"VIDEO_TS, a title set and its backup damaged",
         copyDvd,
         nullptr,
         {"VTS_01_0.IFO", "VTS_01_0.BUP"},
         {"VTS_01_0.IFO"}},
        {"BDMV, the index and movie objects damaged, backups kept",
         [&](const fs::path& to) { return withBackup(writeBd(to, false)); },
         nullptr,
         {"index.bdmv", "MovieObject.bdmv"}},
        {"BDMV, the index, movie objects and their backups damaged",
         [&](const fs::path& to) { return withBackup(writeBd(to, false)); },
         nullptr,
         {"index.bdmv", "MovieObject.bdmv", "BACKUP/index.bdmv", "BACKUP/MovieObject.bdmv"},
         {"index.bdmv", "MovieObject.bdmv"}},
    };
    StandInBurnEngine engine(images_.path());
    engine.Configure();
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path index = c.Write(source_ / ("disc" + std::to_string(row++)));
        const std::string missing =
            c.Missing ? (index.parent_path() / c.Missing).string() : std::string();
        if (c.Missing) {
            ASSERT_TRUE(fs::remove(missing));
        }
        for (const char* file : c.Damaged) {
            const fs::path damaged = index.parent_path() / file;
            std::ofstream(damaged, std::ios::binary | std::ios::trunc)
                << std::string(fs::file_size(damaged), 'x');
        }
        auto prompt = std::make_shared<ScriptedPrompt>();
        RegisterUserPrompt(prompt);
        prompt->MessageAnswers = {mrNo};

        ASSERT_TRUE(project_->LoadFromFile(index.string()));
        std::vector<std::string> expected;
        if (c.Missing) expected.push_back(missing + " (Missing: the disc's index names it)");
        for (const char* file : c.Unreadable)
            expected.push_back(DamagedTitleFileLine((index.parent_path() / file).string()));
        EXPECT_EQ(project_->SkippedFiles, expected);
        EXPECT_EQ(ProjectRoom(*project_, nullptr, 0).WouldNotPlay, !expected.empty());
        const int started = BurnToWriters(*project_, {{'D', false, "Writer D", "4x", {}}});
        if (!expected.empty()) {
            EXPECT_EQ(started, 0);
            ASSERT_EQ(prompt->Messages.size(), 1u);
            for (const std::string& line : expected)
                EXPECT_NE(prompt->Messages[0].find(line), std::string::npos) << prompt->Messages[0];
        } else {
            EXPECT_EQ(prompt->Messages, std::vector<std::string>{});
            ASSERT_EQ(started, 1);
            engine.WaitForRuns(1);
        }
        RegisterUserPrompt(nullptr);
    }
}

// A DVD-Video folder copied with lower-case names burns under the names players look for.
TEST_F(ProjectImportsTest, ADvdFolderOfLowerCaseNamesBurnsUnderUpperCaseNames) {
    for (const char* name : {"rip/video_ts/video_ts.ifo", "rip/video_ts/video_ts.bup",
                             "rip/video_ts/vts_01_0.ifo", "rip/video_ts/vts_01_1.vob"})
        Source(name);
    ASSERT_TRUE(project_->LoadFromFile((source_ / "rip/video_ts/video_ts.ifo").string()));
    EXPECT_EQ(JobTargets(*project_, (source_ / "job.qvc").string()),
              (std::set<std::string>{"\\VIDEO_TS\\VIDEO_TS.IFO", "\\VIDEO_TS\\VIDEO_TS.BUP",
                                     "\\VIDEO_TS\\VTS_01_0.IFO", "\\VIDEO_TS\\VTS_01_1.VOB"}));
}

TEST_F(ProjectImportsTest, EarlierSessionsAreReplacedNotDuplicated) {
    const std::string image = images_.file("session.iso");
    ASSERT_EQ(RunPeer("genisoimage -quiet -J -V SESSION -o " + Quote(image) + " " +
                      Quote(images_ / "src"))
                  .Status,
              0);
    project_->SetProjectMode(PM_Multisession);
    Root().AddEntry(Source("new.txt"), 0);
    TImageTree session;
    ASSERT_TRUE(session.ReadIso(image));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(project_->GetFsFromImageTree(session, Bs_FromPreviousSessions, nullptr));
        EXPECT_EQ(Root().FileCount(true), 4);
    }
    EXPECT_EQ(project_->ImportedFileSize(), 1234 + 10 + 3);
    EXPECT_EQ(project_->ProjectName(), "SESSION");
    std::vector<TManagerListLine> lines;
    Root().BuildFileList(lines, false);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(session.CopyPsVolumeDescription);

    project_->RemoveImportedSessions();
    EXPECT_EQ(Root().FileCount(true), 1);
    EXPECT_EQ(Root().FolderCount(true), 2); // the folders that held them stay
}

// A file of the project where the disc has one of that name is the one the next session
// writes only when the user settled that against that very disc: then importing the sessions
// again (a reopened project, another pick of the writer) neither asks about it nor puts the
// disc's file back, nor marks the project changed. A file added before the disc was read, or
// settled against another disc, is asked about, and the answer holds against this disc (saved
// with the project): kept, the project's file takes the disc's file's place; both kept, the
// disc's comes in under a numbered name, the same at every reading; replaced, the disc's file
// takes its place. The disc's file of a name the project kept apart ("top_1.txt", a kept copy)
// comes in without a question.
TEST_F(ProjectImportsTest, TheProjectsOwnFileStandsOverTheDiscsOfItsNameOnlyWhereSettled) {
    const std::string image = images_.file("session.iso");
    const std::string other = images_.file("other.iso");
    for (const auto& [made, label] : {std::pair{image, "SESSION"}, std::pair{other, "OTHER"}})
        ASSERT_EQ(RunPeer("genisoimage -quiet -J -V " + std::string(label) + " -o " + Quote(made) +
                          " " + Quote(images_ / "src"))
                      .Status,
                  0);
    TImageTree session, otherDisc;
    ASSERT_TRUE(session.ReadIso(image));
    ASSERT_TRUE(otherDisc.ReadIso(other));
    const std::string disc = EarlierSessionsDiscIdentity(session);
    ASSERT_NE(disc, EarlierSessionsDiscIdentity(otherDisc));

    const std::map<std::string, std::int64_t> discsOwn = {
        {"/A/B/deep.txt", 1234}, {"/A/one.txt", 10}, {"/top.txt", 3}, {"/top_1.txt", 5}};
    std::map<std::string, std::int64_t> minesKept = discsOwn;
    minesKept["/A/one.txt"] = 7;
    // Both kept, the disc's file keeps its name and the project's is numbered.
    std::map<std::string, std::int64_t> bothKept = discsOwn;
    bothKept["/A/one_1.txt"] = 7;
    const struct {
        const char* Name;
        std::string SettledAgainst; // the disc "mine/one.txt" was settled against, if any
        TConflictChoice Answer;
        int Asked;
        std::map<std::string, std::int64_t> Shown;
        bool Changed;
    } cases[] = {
        {"settled against this disc", disc, TConflictChoice::Replace, 0, minesKept, false},
        {"added before the disc, kept", "", TConflictChoice::KeepExisting, 1, minesKept, true},
        {"added before the disc, replaced", "", TConflictChoice::Replace, 1, discsOwn, true},
        {"added before the disc, both kept", "", TConflictChoice::KeepBoth, 1, bothKept, true},
        {"settled against another disc, kept", EarlierSessionsDiscIdentity(otherDisc),
         TConflictChoice::KeepExisting, 1, minesKept, true},
        {"settled against another disc, both kept", EarlierSessionsDiscIdentity(otherDisc),
         TConflictChoice::KeepBoth, 1, bothKept, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        project_->Clear();
        project_->SetProjectMode(PM_Multisession);
        TManagerFolderEntry& a = Root().ForceFolderPath("\\A\\", 0);
        TManagerBaseEntry* mine = a.AddEntry(Source("mine/one.txt", 7), 0);
        ASSERT_NE(mine, nullptr);
        auto& mineFile = static_cast<TManagerFileEntry&>(*mine);
        if (!c.SettledAgainst.empty())
            mineFile.ReplacedDiscFile = {c.SettledAgainst, mineFile.MediaPath()};
        TManagerBaseEntry* kept = Root().AddEntry(Source("mine/top.txt", 5), 0);
        ASSERT_NE(kept, nullptr);
        kept->SetStoredTargetName("top_1.txt");
        project_->SetUpToDate(true);
        int asked = 0;
        project_->OnFoundFileDoublon = [&](TManagerBaseEntry& existing, const std::string&,
                                           TFileDuplicatePolicySet&, TFileCompareResult,
                                           TConflictChoice& choice) {
            ++asked;
            EXPECT_EQ(existing.MediaPath(), "\\A\\one.txt");
            EXPECT_TRUE(project_->ImportingEarlierSessions());
            choice = c.Answer;
        };
        // Read twice: the answer of the first reading holds for the second.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(project_->GetFsFromImageTree(session, Bs_FromPreviousSessions, nullptr));
            EXPECT_EQ(asked, c.Asked);
            std::map<std::string, std::int64_t> files;
            ListProject(Root(), "", files);
            EXPECT_EQ(files, c.Shown);
            EXPECT_EQ(project_->UpToDate(), !c.Changed);
            EXPECT_EQ(project_->EarlierSessionsDisc(), disc);
        }
        EXPECT_FALSE(project_->ImportingEarlierSessions());
        project_->RemoveImportedSessions();
        EXPECT_EQ(project_->EarlierSessionsDisc(), "");
        EXPECT_EQ(project_->UpToDate(), !c.Changed);
    }
}

// Which disc a file was settled against is saved with the project, and comes back with the
// file only where it still stands (a line naming another path, or a bad line, settles
// nothing); a burn job does not carry it. A project saved before such lines existed opens as
// it did, its files settled against no disc.
TEST_F(ProjectImportsTest, TheDiscAFileWasSettledAgainstIsSavedWithTheProject) {
    project_->SetProjectMode(PM_Multisession);
    TManagerBaseEntry* mine = Root().ForceFolderPath("\\A\\", 0).AddEntry(Source("one.txt"), 0);
    ASSERT_NE(mine, nullptr);
    auto& file = static_cast<TManagerFileEntry&>(*mine);
    file.ReplacedDiscFile = {"16 46000.500000 MY DISC", file.MediaPath()};
    const std::string saved = (source_ / "settled.qvc").string();
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    const std::string job = (source_ / "job.qvc").string();
    ASSERT_TRUE(project_->SaveToFile(job, true));
    for (const std::string& line : JobLines(job))
        EXPECT_EQ(line.find("replacesdiscfile"), std::string::npos) << line;
    // Moved or renamed, a file takes the place of nothing.
    const TManagerFileEntry::TReplacedDiscFile settled = file.ReplacedDiscFile;
    file.ReplacedDiscFile.Path = "\\B\\one.txt";
    EXPECT_FALSE(file.ReplacesDiscFile());
    file.ReplacedDiscFile = settled;

    const std::string source = (source_ / "one.txt").string();
    const struct {
        const char* Name;
        std::vector<std::string> Lines;
        std::string Settled; // the disc
    } cases[] = {
        {"saved by this program", JobLines(saved), "16 46000.500000 MY DISC"},
        {"saved before", {";type=7", source + "\t\\A\\"}, ""},
        {"both kept, as an earlier version saved it",
         {";type=7", ";keepsdiscfileas=\\A\\one.txt|one_1.txt|16 1 X", source + "\t\\A\\"},
         ""},
        {"another path",
         {";type=7", ";REPLACESDISCFILE=\\B\\one.txt|16 1 X", source + "\t\\A\\"},
         ""},
        {"no disc", {";type=7", ";replacesdiscfile=\\A\\one.txt|", source + "\t\\A\\"}, ""},
        {"no bar", {";type=7", ";replacesdiscfile=\\A\\one.txt", source + "\t\\A\\"}, ""},
        {"any case",
         {";type=7", ";ReplacesDiscFile=\\A\\one.txt|16 1 X", source + "\t\\A\\"},
         "16 1 X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(
            project_->LoadFromFile(source_.Write("written.qvc", ListText(c.Lines)).string()));
        ASSERT_EQ(Root().FileCount(true), 1);
        std::vector<TManagerFileEntry*> files;
        Root().GetAllFiles(files, true);
        EXPECT_EQ(files[0]->MediaPath(), "\\A\\one.txt");
        const TManagerFileEntry::TReplacedDiscFile& settled = files[0]->ReplacedDiscFile;
        EXPECT_EQ(files[0]->ReplacesDiscFile() ? settled.Disc : "", c.Settled);
        EXPECT_TRUE(project_->UpToDate());
    }
}

// A file given by a path relative to the folder the program started in (the command line)
// is named by its whole path: the engine starts elsewhere, and so may the next opening.
TEST_F(ProjectImportsTest, AFileGivenByARelativePathIsKeptByItsWholePath) {
    const std::string image = images_.file("relative.iso");
    ASSERT_EQ(
        RunPeer("genisoimage -quiet -J -o " + Quote(image) + " " + Quote(images_ / "src")).Status,
        0);
    const fs::path started = fs::current_path();
    fs::current_path(images_.path());
    const bool opened = project_->LoadFromFile("./relative.iso");
    fs::current_path(started);
    ASSERT_TRUE(opened);
    const std::vector<std::string> job = [&] {
        const std::string path = (source_ / "job.qvc").string();
        EXPECT_TRUE(project_->SaveToFile(path, true));
        return JobLines(path);
    }();
    EXPECT_NE(std::find(job.begin(), job.end(), ";isoimagefile=" + image), job.end());

    const std::string saved = images_.file("saved.qvc");
    ASSERT_TRUE(project_->SaveToFile(saved, false));
    fs::current_path(images_.path());
    const bool reopened = project_->LoadFromFile("saved.qvc");
    fs::current_path(started);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(project_->ProjectFileLocation, saved);
}

TEST_F(ProjectImportsTest, AnAuthoredDvdIsImportedWhole) {
    const testing::DvdFixture& dvd = testing::AuthoredDvd("pal_one");
    ASSERT_TRUE(project_->LoadFromFile((dvd.folder / "VIDEO_TS.IFO").string()));
    EXPECT_EQ(project_->ProjectName(), "pal_one");
    std::map<std::string, std::int64_t> files;
    ListProject(Root(), "", files);
    std::map<std::string, std::int64_t> onDisk;
    for (const fs::directory_entry& entry : fs::directory_iterator(dvd.folder))
        onDisk["/VIDEO_TS/" + entry.path().filename().string()] =
            static_cast<std::int64_t>(entry.file_size());
    EXPECT_EQ(files, onDisk);
    EXPECT_TRUE(project_->SkippedFiles.empty());
}

// The progress an import reports is the share of it done: file N of M stands at N/M, in a
// folder as in a list file; nested folders only ever move it forward, and the counts shown
// with it do not start again at each line of a list.
TEST_F(ProjectImportsTest, ProgressIsTheShareOfTheImportDone) {
    constexpr int kFiles = 8;
    std::vector<std::string> lines;
    for (int i = 0; i < kFiles; ++i)
        lines.push_back(Source("flat/" + std::to_string(i) + ".txt") + "\t\\");
    source_.Write("nested/a/1.txt", "1");
    source_.Write("nested/a/2.txt", "2");
    source_.Write("nested/a/3/4.txt", "4");
    source_.Write("nested/b.txt", "b");
    struct Step {
        std::int64_t Files;
        double Progress;
    };
    std::vector<Step> steps;
    project_->OnFileScanProgress = [&](TManagerBaseEntry*, TFileScanProgressOp op, bool&,
                                       double progress) {
        if (op == Sc_FileScanProgress) steps.push_back({project_->ScannedFiles, progress});
    };
    const auto expectNofM = [&] {
        std::vector<double> fileProgress;
        for (const Step& step : steps)
            if (step.Files > static_cast<std::int64_t>(fileProgress.size()))
                fileProgress.push_back(step.Progress);
        ASSERT_EQ(fileProgress.size(), static_cast<std::size_t>(kFiles));
        for (int n = 1; n <= kFiles; ++n)
            EXPECT_DOUBLE_EQ(fileProgress[n - 1], static_cast<double>(n) / kFiles) << n;
    };

    ASSERT_NE(Root().AddEntry(source_.file("flat"), 0), nullptr);
    expectNofM();

    project_->Clear();
    steps.clear();
    ASSERT_EQ(Root().AddFileList(lines), kFiles);
    expectNofM();

    project_->Clear();
    steps.clear();
    ASSERT_NE(Root().AddEntry(source_.file("nested"), 0), nullptr);
    ASSERT_FALSE(steps.empty());
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i].Progress, steps[i - 1].Progress) << i;
    EXPECT_DOUBLE_EQ(steps.back().Progress, 1.0);
    EXPECT_EQ(steps.back().Files, 4);
}

TEST_F(ProjectImportsTest, AnImageNameNoListLineCanCarryIsRefused) {
    const std::string image = images_.file("tab\tname.iso");
    ASSERT_EQ(
        RunPeer("genisoimage -quiet -J -o " + Quote(image) + " " + Quote(images_ / "src")).Status,
        0);
    EXPECT_FALSE(project_->LoadISOImageFile(image));
    EXPECT_EQ(
        project_->SkippedFiles,
        std::vector<std::string>{image + " (Name holds |, a tab, a line break or invalid UTF-8)"});
    EXPECT_EQ(Root().FileCount(true), 0);
    EXPECT_TRUE(project_->ISOImageInfos().OriginalFile().empty());
}

} // namespace project_imports_test
} // namespace pelvor::test
