// Disc structures over fixture trees: where a path leads, what a load reads and reports, and
// what it makes of damaged trees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bluray/structure/hd_structure.h"
#include "bluray/structure/hd_structure_root.h"
#include "tests/bd_support/bd_fixtures.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace hd_structure_test {

namespace fs = std::filesystem;
using test::ScratchFolder;
using testing::BdTree;

// Writes a disc with three clips into a scratch folder, damages or extends it where a test needs
// that, and lets the root search or a structure work on it. PlayListOf builds one playlist,
// ThreeClipTree combines two of them with their clips, and WriteTree adds the playlist names of an
// AVCHD index before writing. The load tests create a structure from a path, call Load, whose
// second argument decides how much is read, and then look at the result code, PlayLists, ClipInf
// and MissingFilesList. RecordingSink keeps the progress records and can abort a load after a
// chosen number of them.
constexpr std::size_t k1080p24 = 0;
constexpr std::size_t k720p50 = 1;
constexpr std::size_t kPast2To32 = 2;

class RecordingSink : public IHdProgressSink {
public:
    std::vector<THdProgressRecord> records;
    // Stays null in tests that just record. It is a plain pointer, so the structure has to be
    // alive whenever the sink is asked to process events.
    THdStructure* abortTarget = nullptr;
    std::size_t abortAt = 0; // abort once this many records arrived

    void Post(const THdProgressRecord& record) override { records.push_back(record); }
    // The abort is raised here and not in Post, so it falls between two steps of the load.
    // Comparing for equality ties it to one exact record count, which lets a test tell whether
    // further records followed.
    void ProcessPendingEvents() override {
        if (abortTarget && records.size() == abortAt) abortTarget->Abort();
    }
};

// The two lists run in parallel: fixtures[i] supplies the times of clips[i], so fixtures must be
// at least as long as clips. Each item gets one chapter at its InTime, and the chapter's id is the
// item's position. Three clips thus give the ids 0, 1 and 2.
THdPlayList PlayListOf(const std::string& name, const std::vector<std::string>& clips,
                       const std::vector<std::size_t>& fixtures) {
    THdPlayList playlist;
    playlist.PlaylistFileName = name;
    playlist.blkAppInfoPlayList.Initialize();
    for (std::size_t i = 0; i < clips.size(); ++i) {
        playlist.blkPlayList.PlayItems.push_back(
            testing::WholeClipItem(clips[i], testing::FixtureClip(fixtures[i])));
        // The braced list below rejects a narrowing conversion from std::size_t, so the position
        // is cast beforehand.
        const auto id = static_cast<std::uint16_t>(i);
        playlist.blkPlayListMarks.Items.push_back(
            {1, id, playlist.blkPlayList.PlayItems.back().InTime, 0xFFFF, 0});
    }
    return playlist;
}

// Playlist 00001 plays clips 00001, 00002 and 00003 with a chapter on each; 00002 plays 00002.
BdTree ThreeClipTree(bool avchd = false) {
    BdTree tree;
    tree.avchd = avchd;
    // Each clip's fixture is repeated in the playlists below. Both places must name the same one,
    // since the play items take their times from it.
    tree.clips = {{"00001", k1080p24}, {"00002", k720p50}, {"00003", kPast2To32}};
    tree.playlists.push_back(
        PlayListOf("00001", {"00001", "00002", "00003"}, {k1080p24, k720p50, kPast2To32}));
    tree.playlists.push_back(PlayListOf("00002", {"00002"}, {k720p50}));
    tree.movieObjects.MovieObjects.emplace_back();
    return tree;
}

// The folder holding BDMV. An AVCHD index names its playlists, here one more than the
// disc holds.
fs::path WriteTree(const fs::path& root, bool avchd = false) {
    BdTree tree = ThreeClipTree(avchd);
    if (avchd) {
        // Refers to a block inside tree, so the names entered through it are written along with
        // the tree below.
        TblkTableOfPlayLists& table = tree.index.IndexExtensionData.AddBlock().blkTableOfPlayLists;
        // The index holds four names in all: 00001 and 00009 in the table, 00001 again for first
        // playback and 00002 for the menu. LoadsTheAvchdPlaylistsItsIndexNames counts on exactly
        // these, with 00009 as the one that isn't on the disc.
        table.AddInit("00001", 0, 1);
        table.AddInit("00009", 0, 2);
        table.blkFirstPlayBackTitlePlayLists.PlayListsFileNames = {"00001"};
        table.blkMenuTitlePlayLists.PlayListsFileNames = {"00002"};
    }
    return testing::WriteBdTree(root, tree);
}

// FindHdStructureRoot overwrites the path it is given. Taking a copy here leaves the caller's text
// alone and hands the result back as a value.
std::string Located(std::string path, ESourceFileFormat& fmt, bool searchUp = true) {
    FindHdStructureRoot(path, fmt, searchUp);
    return path;
}

TEST(HdStructureRoot, FindsTheIndexOrImageBehindAPath) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path() / "disc");
    const std::string index = (disc / "BDMV/index.bdmv").string();
    fs::create_directories(disc / "BDMV/BACKUP/PLAYLIST");
    std::ofstream(disc / "BDMV/BACKUP/PLAYLIST/00001.mpls") << "x";
    fs::create_directories(scratch.path() / "images/b");
    // A single byte will do, as the search goes by names and doesn't look into the image. From the
    // images folder the nearer a.iso has to win, although this one lies in a subfolder and was
    // created first.
    std::ofstream(scratch.path() / "images/b/second.ISO") << "x";
    std::ofstream(scratch.path() / "images/a.iso") << "x";
    fs::create_directories(scratch.path() / "unrelated");
    // Lies beside BDMV, so a search from its file has to climb to the disc folder and go down
    // again to the index.
    fs::create_directories(disc / "CERTIFICATE");
    std::ofstream(disc / "CERTIFICATE/id.bdmv") << "x";

    struct Case {
        std::string path;
        std::string expected;
        ESourceFileFormat fmt;
        bool searchUp;
    };
    // Searching the whole scratch folder gives the index although it holds images too. The
    // unrelated folder appears twice: its path comes back unchanged both times, but fmt is sffUK
    // without the upward search and sffError with it.
    const Case cases[] = {
        {index, index, ESourceFileFormat::sffNormal, true},
        {(disc / "BDMV/PLAYLIST/00001.mpls").string(), index, ESourceFileFormat::sffNormal, true},
        {(disc / "BDMV/BACKUP/PLAYLIST/00001.mpls").string(), index, ESourceFileFormat::sffNormal,
         true},
        {scratch.path().string(), index, ESourceFileFormat::sffNormal, true},
        {(scratch.path() / "images").string(), (scratch.path() / "images/a.iso").string(),
         ESourceFileFormat::sffISO, true},
        {(scratch.path() / "unrelated").string(), (scratch.path() / "unrelated").string(),
         ESourceFileFormat::sffUK, false},
        // Upwards only a disc around the path counts, never one beside it.
        {(disc / "CERTIFICATE/id.bdmv").string(), index, ESourceFileFormat::sffNormal, true},
        {(scratch.path() / "unrelated").string(), (scratch.path() / "unrelated").string(),
         ESourceFileFormat::sffError, true},
    };
    for (const Case& c : cases) {
        // Starts at sffError, so the rows that expect another value also prove that the search
        // sets it.
        ESourceFileFormat fmt = ESourceFileFormat::sffError;
        EXPECT_EQ(Located(c.path, fmt, c.searchUp), c.expected) << c.path;
        EXPECT_EQ(fmt, c.fmt) << c.path;
    }
}

TEST(HdStructureRoot, PrefersCandidatesOutsideBackupFolders) {
    struct Case {
        std::vector<std::string> candidates;
        std::string chosen;
    };
    // A path outside BACKUP wins wherever it stands in the list. In the third row both lie in
    // backups, and the first wins with one BACKUP folder against two. Where neither does, the
    // first in the list is taken.
    const Case cases[] = {
        {{"/d/BACKUP/x/BDMV/index.bdmv", "/d/y/BDMV/index.bdmv"}, "/d/y/BDMV/index.bdmv"},
        {{"/d/y/BDMV/index.bdmv", "/d/BACKUP/x/BDMV/index.bdmv"}, "/d/y/BDMV/index.bdmv"},
        {{"/d/BACKUP/a/BDMV/index.bdmv", "/d/BACKUP/b/BACKUP/c/BDMV/index.bdmv"},
         "/d/BACKUP/a/BDMV/index.bdmv"},
        {{"/d/a/BDMV/index.bdmv", "/d/b/BDMV/index.bdmv"}, "/d/a/BDMV/index.bdmv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseIndexCandidate(c.candidates), c.chosen);

    std::vector<std::string> paths = {"/d/BDMV/index.bdmv", "/d/BDMV/BACKUP/index.bdmv",
                                      "/d/RECYCLE.BIN/BDMV/index.bdmv", "/d/BDMV/Index.txt",
                                      "/d/bdmv/INDEX.BDM"};
    // Changes the list in place. Paths through BACKUP or RECYCLE.BIN and other file names go, the
    // rest keep their order. Upper and lower case don't matter, so INDEX.BDM stays.
    EXPECT_TRUE(FilterIndexCandidates(paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"/d/BDMV/index.bdmv", "/d/bdmv/INDEX.BDM"}));
}

TEST(HdStructure, ChoosesTheClassByTheIndex) {
    ScratchFolder scratch;
    const fs::path bluRay = WriteTree(scratch.path() / "bd");
    const fs::path avchd = WriteTree(scratch.path() / "avchd", true);
    const auto bd = THdStructure::CreateSpecializedStructureHD(bluRay.string(), nullptr);
    ASSERT_TRUE(bd);
    EXPECT_TRUE(dynamic_cast<TBDMV*>(bd.get()));
    // A folder was passed in, but src holds the index file found in it.
    EXPECT_EQ(bd->src, (bluRay / "BDMV/index.bdmv").string());
    // The path names a playlist, yet the class is still chosen by the index that the search
    // reaches from there.
    const auto av = THdStructure::CreateSpecializedStructureHD(
        (avchd / "BDMV/PLAYLIST/00001.MPL").string(), nullptr);
    ASSERT_TRUE(av);
    EXPECT_TRUE(dynamic_cast<TAVCHD*>(av.get()));
    EXPECT_FALSE(THdStructure::CreateSpecializedStructureHD(
        (scratch.path() / "nothing.iso").string(), nullptr));
}

TEST(HdStructure, LoadsAFolderAndChecksItsClips) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path());
    // Both values read the playlists and check the clip files. With 2 the load also keeps the clip
    // information, so ClipInf has 3 entries, one for each clip, instead of 0.
    for (std::uint8_t param : {1, 2}) {
        RecordingSink sink;
        auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), &sink);
        ASSERT_TRUE(structure);
        EXPECT_EQ(structure->Load(2, param), 0) << int(param);
        ASSERT_EQ(structure->PlayLists.Count(), 2u);
        EXPECT_EQ(structure->PlayLists.GetItem(0).blkPlayList.PlayItems.size(), 3u);
        EXPECT_EQ(structure->ClipInf.Count(), param == 2 ? 3u : 0u);
        EXPECT_TRUE(structure->MissingFilesList.empty());
        // A load frees its image tree at the end unless IsFreeImageTreeOnLoadEnd has been cleared
        // beforehand.
        EXPECT_EQ(structure->ImageTree(), nullptr);
        const TPlayItem& first = structure->PlayLists.GetItem(0).blkPlayList.PlayItems[0];
        EXPECT_EQ(first.FileSize,
                  static_cast<std::int64_t>(fs::file_size(disc / "BDMV/STREAM/00001.m2ts")));
        EXPECT_EQ(first.OriginalStructurePath, structure->src);
        ASSERT_FALSE(sink.records.empty());
        EXPECT_EQ(sink.records.front().kind, 1);
        EXPECT_EQ(sink.records.front().message, kHdMessageLoad);
    }
}

TEST(HdStructure, ReportsDamagedTrees) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*damage)(const fs::path& bdmv);
        std::uint8_t param;
        std::uint16_t code;
        std::vector<std::string> missing; // below BDMV
    };
    const Case cases[] = {
        {"stream missing",
         [](const fs::path& b) { fs::remove(b / "STREAM/00002.m2ts"); },
         1,
         kHdClipFilesMissing,
         {"STREAM/00002.m2ts"}},
        {"clip information missing",
         [](const fs::path& b) { fs::remove(b / "CLIPINF/00002.clpi"); },
         1,
         kHdClipFilesMissing,
         {"CLIPINF/00002.clpi"}},
        {"clip header not a version",
         [](const fs::path& b) {
             // Opening for both reading and writing keeps the rest of the file. The four bytes at
             // offset 4 are the version, and "02a0" puts a letter among its digits. The file still
             // exists, so the code reports a clip problem while the missing list stays empty.
             std::fstream file(b / "CLIPINF/00002.clpi",
                               std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(4);
             file.write("02a0", 4);
         },
         1,
         kHdClipFilesMissing,
         {}},
        // The pass that loads clip information names what it lacks as the testing pass does.
        {"clip information missing, loaded",
         [](const fs::path& b) { fs::remove(b / "CLIPINF/00002.clpi"); },
         2,
         kHdClipFilesMissing,
         {"CLIPINF/00002.clpi"}},
        {"stream missing, loaded",
         [](const fs::path& b) { fs::remove(b / "STREAM/00002.m2ts"); },
         2,
         kHdClipFilesMissing,
         {"STREAM/00002.m2ts"}},
        {"protected",
         [](const fs::path& b) { fs::create_directory(b.parent_path() / "AACS"); },
         1,
         kHdProtected,
         {}},
        {"no stream folder",
         [](const fs::path& b) { fs::remove_all(b / "STREAM"); },
         1,
         kHdNoStructure,
         {}},
        {"no playlist",
         [](const fs::path& b) {
             // Just the files go and the folder stays. That makes it kHdNoPlaylist, whereas a
             // whole folder missing, as with STREAM above, gives kHdNoStructure.
             for (const auto& f : fs::directory_iterator(b / "PLAYLIST"))
                 fs::remove(f);
         },
         1,
         kHdNoPlaylist,
         {}},
        {"index unreadable",
         [](const fs::path& b) { std::ofstream(b / "index.bdmv") << "INDX"; },
         1,
         kHdIndexUnusable,
         {}},
    };
    for (const Case& c : cases) {
        // The damage isn't undone, so each case needs a tree of its own.
        ScratchFolder scratch;
        const fs::path disc = WriteTree(scratch.path());
        c.damage(disc / "BDMV");
        auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), nullptr);
        // Holds for the unreadable index too: creation finds the index by its path, and it is Load
        // that returns kHdIndexUnusable.
        ASSERT_TRUE(structure) << c.name;
        EXPECT_EQ(structure->Load(2, c.param), c.code) << c.name;
        std::vector<std::string> missing;
        for (const std::string& m : c.missing)
            missing.push_back((disc / "BDMV" / m).string());
        // The lists are compared in full, so a case without names also checks that nothing was
        // reported. Reported names are complete paths, which is why the table's entries were put
        // below BDMV first.
        EXPECT_EQ(structure->MissingFilesList, missing) << c.name;
    }
}

TEST(HdStructure, ReadsTheDiscLibraryMetadata) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path());
    const fs::path meta = disc / "BDMV/META/DL";
    fs::create_directories(meta);
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<disclib><di:discinfo>";
    std::ofstream(meta / "bdmt_eng.xml")
        << head << "<di:title><di:name>Summer</di:name></di:title>"
        << "<di:thumbnail href=\"thumb.jpg\" size=\"416x240\"/></di:discinfo></disclib>\n";
    // The XML names the thumbnail relative to itself, and the load has to turn that into a full
    // path in the same folder.
    std::ofstream(meta / "thumb.jpg") << "jpeg";
    std::ofstream(meta / "bdmt_fra.xml")
        << head << "<di:title><di:name>Ete</di:name></di:title></di:discinfo></disclib>\n";
    // Lies beside the language files but must not be counted. The texts carry no language code, so
    // "eng" and "fra" come from the file names.
    std::ofstream(meta / "notes.xml") << head << "</di:discinfo></disclib>\n";
    auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), nullptr);
    ASSERT_EQ(structure->Load(2, 1), 0);
    ASSERT_EQ(structure->HdInfo.Count(), 2u);
    const THdBdmT* english = structure->HdInfo.FindByLanguage("eng");
    ASSERT_TRUE(english);
    EXPECT_EQ(english->Title, "Summer");
    EXPECT_EQ(english->Thumbnails, std::vector<std::string>{(meta / "thumb.jpg").string()});
    ASSERT_TRUE(structure->HdInfo.FindByLanguage("fra"));
    EXPECT_EQ(structure->HdInfo.FindByLanguage("fra")->Title, "Ete");
}

TEST(HdStructure, ACopyCarriesTheLoadedFilesButNotTheTree) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path());
    TBDMV source(disc.string());
    // Has to be cleared before Load. Otherwise the tree would be freed at the end of the load, and
    // its absence from the copy would prove nothing.
    source.IsFreeImageTreeOnLoadEnd = false;
    ASSERT_EQ(source.Load(2, 2), 0);
    ASSERT_TRUE(source.ImageTree());
    // The target is of the other disc class on purpose: the loaded files, the path and the flag
    // carry over, while the source keeps its image tree to itself.
    TAVCHD copy;
    source.AssignTo(copy);
    EXPECT_EQ(copy.ImageTree(), nullptr);
    EXPECT_EQ(copy.src, source.src);
    EXPECT_EQ(copy.SourceFileFormat, ESourceFileFormat::sffNormal);
    EXPECT_FALSE(copy.IsFreeImageTreeOnLoadEnd);
    ASSERT_EQ(copy.PlayLists.Count(), 2u);
    EXPECT_EQ(copy.PlayLists.GetItem(0).ToBytes(), source.PlayLists.GetItem(0).ToBytes());
    ASSERT_EQ(copy.ClipInf.Count(), 3u);
    EXPECT_EQ(copy.ClipInf.GetItem(2).ToBytes(), source.ClipInf.GetItem(2).ToBytes());
}

TEST(HdStructure, RemovedPlayItemsTakeTheirChaptersWithThem) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path());
    fs::remove(disc / "BDMV/STREAM/00002.m2ts");
    auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), nullptr);
    // The error code doesn't empty the structure: what could be loaded stays and is examined
    // below.
    ASSERT_EQ(structure->Load(2, 1), kHdClipFilesMissing);
    const THdPlayList& playlist = structure->PlayLists.GetItem(0);
    ASSERT_EQ(playlist.blkPlayList.PlayItems.size(), 2u);
    EXPECT_EQ(playlist.blkPlayList.PlayItems[1].ClipinformationFileName, "00003");
    // Of the items 0, 1 and 2 the middle one is gone, and its chapter with it. Clip 00003 moves
    // from position 2 to 1, so its chapter has to be renumbered while its time stays at the clip's
    // InTime.
    ASSERT_EQ(playlist.blkPlayListMarks.Items.size(), 2u);
    EXPECT_EQ(playlist.blkPlayListMarks.Items[0].RefToPlayItemId, 0);
    EXPECT_EQ(playlist.blkPlayListMarks.Items[1].RefToPlayItemId, 1);
    EXPECT_EQ(playlist.blkPlayListMarks.Items[1].MarkTimeStamp,
              playlist.blkPlayList.PlayItems[1].InTime);
    // The second playlist played nothing but the missing clip. It stays in the list without items,
    // so the positions of the playlists don't shift.
    EXPECT_TRUE(structure->PlayLists.GetItem(1).blkPlayList.PlayItems.empty());
}

TEST(HdStructure, LoadsTheAvchdPlaylistsItsIndexNames) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path(), true);
    const std::string absent = (disc / "BDMV/PLAYLIST/00009.MPL").string();
    struct Case {
        std::uint8_t param;
        std::uint16_t code;
        std::size_t clips;
    };
    // The missing playlist turns into an error code with 0 alone. With 1 and 2 the load returns 0
    // and MissingFilesList is the one place that names it.
    for (const Case c : {Case{0, kHdPlaylistMissing, 0}, Case{1, 0, 0}, Case{2, 0, 3}}) {
        RecordingSink sink;
        auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), &sink);
        ASSERT_TRUE(dynamic_cast<TAVCHD*>(structure.get()));
        EXPECT_EQ(structure->Load(2, c.param), c.code) << int(c.param);
        ASSERT_EQ(structure->PlayLists.Count(), 2u);
        // Playlists come in the order of the index names. 00009 leaves no gap, so 00002 is at
        // position 1.
        EXPECT_EQ(structure->PlayLists.GetItem(1).PlaylistFileName, "00002");
        EXPECT_EQ(structure->ClipInf.Count(), c.clips);
        EXPECT_EQ(structure->MissingFilesList, std::vector<std::string>{absent});
        // The repeated first-playback name loads nothing and leaves the counter.
        EXPECT_EQ(sink.records.at(1).done, 3u);
        // The total counts the four names in the index. By the second record three are done,
        // namely 00001, 00009 and 00002, so the absent playlist counts as handled.
        EXPECT_EQ(sink.records.at(1).total, 4);
    }
}

TEST(HdStructure, AnAvchdIndexWithoutPlaylistNamesLoadsEveryPlaylistOfTheFolder) {
    ScratchFolder scratch;
    // 8.3 names, and an index without "IDEX" blocks.
    BdTree tree = ThreeClipTree(true);
    // Written directly, because WriteTree would enter playlist names in the index. The load has to
    // go by the PLAYLIST folder instead, and so has no 00009 to miss.
    const fs::path disc = testing::WriteBdTree(scratch.path(), tree);
    for (std::uint8_t param : {1, 2}) {
        auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), nullptr);
        ASSERT_TRUE(dynamic_cast<TAVCHD*>(structure.get()));
        EXPECT_EQ(structure->Load(2, param), 0) << int(param);
        ASSERT_EQ(structure->PlayLists.Count(), 2u);
        EXPECT_EQ(structure->PlayLists.GetItem(0).PlaylistFileName, "00001");
        EXPECT_EQ(structure->PlayLists.GetItem(0).blkPlayList.PlayItems.size(), 3u);
        EXPECT_EQ(structure->ClipInf.Count(), param == 2 ? 3u : 0u);
        EXPECT_TRUE(structure->MissingFilesList.empty());
    }
}

TEST(HdStructure, StereoscopicFilesSetThe3DState) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path());
    fs::create_directories(disc / "BDMV/STREAM/SSIF");
    // The files are empty and created in reverse order, as their names alone make a clip
    // stereoscopic.
    for (const char* name : {"00002.ssif", "00001.ssif"})
        std::ofstream(disc / "BDMV/STREAM/SSIF" / name);
    TBDMV structure(disc.string());
    // No Load is needed: building the image tree already finds the SSIF files and sets the 3D
    // state.
    EXPECT_EQ(structure.BuildImageTree(), 0);
    EXPECT_EQ(structure.Is3D(), E3dState::tdYes);
    EXPECT_TRUE(structure.IsIn3DList("00001"));
    EXPECT_TRUE(structure.IsIn3DList("00002"));
    EXPECT_FALSE(structure.IsIn3DList("00003"));

    // Has no disc of its own and judges by the path it is given. A playlist on this disc gives
    // tdYes, while a stream gives tdNo although 00001.ssif exists, and a file that doesn't exist
    // gives tdUK. Each call replaces the result of the one before.
    TBDMV loose;
    loose.Set3DState((disc / "BDMV/PLAYLIST/00001.mpls").string());
    EXPECT_EQ(loose.Is3D(), E3dState::tdYes);
    loose.Set3DState((disc / "BDMV/STREAM/00001.m2ts").string());
    EXPECT_EQ(loose.Is3D(), E3dState::tdNo);
    loose.Set3DState((disc / "absent.mpls").string());
    EXPECT_EQ(loose.Is3D(), E3dState::tdUK);
}

TEST(HdStructure, AnAbortEndsTheLoadAtTheNextCheckpoint) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path());
    for (std::size_t at : {1u, 3u}) {
        RecordingSink sink;
        auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), &sink);
        // The sink has to be handed over at creation, so its target can be filled in just
        // afterwards, before Load starts.
        sink.abortTarget = structure.get();
        sink.abortAt = at;
        EXPECT_EQ(structure->Load(2, 1), kHdLoadAborted) << at;
        // The count must stay where the abort came: one more record would mean that the load went
        // on past the checkpoint.
        EXPECT_EQ(sink.records.size(), at);
    }
}

// An image of the tree from genisoimage (UDF bridge) and one from our own writer (UDF 2.50).
TEST(HdStructure, LoadsAnIsoImageLikeItsFolder) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path() / "disc");
    const fs::path bridge = scratch.path() / "bridge.iso";
    // The quotes keep the shell from splitting paths that contain spaces.
    const std::string command = "genisoimage -quiet -f -udf -o '" + bridge.string() + "' '" +
                                disc.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path udf250 = scratch.path() / "udf250.iso";
    TImageTree writer;
    writer.UDF_Rev = UDF_250;
    // With ISO 9660 and Joliet off, this image can be read through UDF alone, whereas the bridge
    // image carries an ISO file system as well.
    writer.IncludeIso = writer.IncludeJoliet = false;
    writer.IncludeUdf = true;
    writer.CacheStrategy = cache_all;
    writer.Volume().SetVolumeId("DISC");
    writer.SourceRoot = disc.string();
    // Reads the folder named by SourceRoot, so it comes after that is set and before
    // BuildStructures, which writes the image.
    writer.ScanSingle();
    ASSERT_TRUE(writer.BuildStructures(udf250.string(), true));
    for (const fs::path& image : {bridge, udf250}) {
        auto structure = THdStructure::CreateSpecializedStructureHD(image.string(), nullptr);
        ASSERT_TRUE(structure) << image;
        EXPECT_TRUE(dynamic_cast<TBDMV*>(structure.get()));
        EXPECT_EQ(structure->SourceFileFormat, ESourceFileFormat::sffISO);
        EXPECT_EQ(structure->Load(2, 2), 0) << image;
        EXPECT_EQ(structure->PlayLists.Count(), 2u);
        EXPECT_EQ(structure->ClipInf.Count(), 3u);
        // Stops before the first item is used. Its size comes from the image and must match the
        // stream's size in the folder.
        ASSERT_FALSE(structure->PlayLists.GetItem(0).blkPlayList.PlayItems.empty());
        EXPECT_EQ(structure->PlayLists.GetItem(0).blkPlayList.PlayItems[0].FileSize,
                  static_cast<std::int64_t>(fs::file_size(disc / "BDMV/STREAM/00001.m2ts")));
    }
}

} // namespace hd_structure_test
} // namespace pelvor
