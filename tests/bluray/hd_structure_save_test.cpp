// Structures written back as Blu-ray and AVCHD trees: libbluray plays what we wrote like the
// source, the streams are the sources' bytes, and a failing copy leaves nothing behind.
#include <gtest/gtest.h>
#include <libbluray/bluray.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bluray/structure/hd_structure.h"
#include "bluray/structure/hd_structure_root.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace hd_structure_save_test {

namespace fs = std::filesystem;
using test::ScratchFolder;

// Writes a small disc tree into a scratch folder, loads it through THdStructure, saves it again
// and compares the result with the source. WriteTree makes the source, TitlesOf reads a tree
// through libbluray, and Bytes and FilesBelow check contents and file names. RecordingSink keeps
// the progress records and lets a test step in while a save is running, which is how a copy is cut
// short or aborted. Load comes before Save throughout, since a save writes what the load has read.
constexpr std::size_t k1080p24 = 0;
constexpr std::size_t k720p50 = 1;

class RecordingSink : public IHdProgressSink {
public:
    std::vector<THdProgressRecord> records;
    // Runs inside Post, and so in the middle of the Save that sent the record. This lets a test
    // change the disc or abort at an exact point of the work. When left empty, records are just
    // kept.
    std::function<void(const THdProgressRecord&)> onRecord;
    void Post(const THdProgressRecord& record) override {
        records.push_back(record);
        if (onRecord) onRecord(record);
    }
};

fs::path WriteTree(const fs::path& root, bool avchd) {
    testing::BdTree tree;
    tree.avchd = avchd;
    // Clip names and fixture numbers are given here and again in the loop below. The two must
    // agree, or a play item would take its times from a different clip than the stream it names.
    tree.clips = {{"00001", k1080p24}, {"00002", k720p50}};
    THdPlayList& playlist = tree.playlists.emplace_back();
    playlist.PlaylistFileName = "00001";
    playlist.blkAppInfoPlayList.Initialize();
    for (const auto& [name, fixture] : {std::pair{"00001", k1080p24}, {"00002", k720p50}}) {
        playlist.blkPlayList.PlayItems.push_back(
            testing::WholeClipItem(name, testing::FixtureClip(fixture)));
        // After the push the item's position is size() - 1, so the marks refer to items 0 and 1.
        // Each mark takes its item's InTime, which puts a chapter at the start of each clip.
        playlist.blkPlayListMarks.Items.push_back(
            {1, static_cast<std::uint16_t>(playlist.blkPlayList.PlayItems.size() - 1),
             playlist.blkPlayList.PlayItems.back().InTime, 0xFFFF, 0});
    }
    // The two layouts treat this name differently: a Blu-ray save must drop the extension data,
    // while an AVCHD save reports the name as its progress text.
    playlist.PlayListExtensionData.AddBlock().blkPlayListMeta.PlayListName = "Holiday";
    // Differs on purpose from the "0200" expected after a Blu-ray save, which shows that Save sets
    // the value itself instead of passing on the source's.
    tree.movieObjects.TypeIndicator2 = "0100";
    tree.movieObjects.MovieObjects.emplace_back();
    // An AVCHD load takes its playlists from the names in the index, so 00001 is entered here.
    if (avchd) tree.index.IndexExtensionData.AddBlock().blkTableOfPlayLists.AddInit("00001", 0, 1);
    return testing::WriteBdTree(root, tree);
}

struct Title {
    std::uint64_t duration;
    std::uint32_t chapters;
    std::uint32_t clips;
    // std::vector compares its elements with this operator, so EXPECT_EQ can match whole title
    // lists, order included.
    bool operator==(const Title&) const = default;
};

// Gives an empty list when libbluray can't open the disc. Callers have to rule that out for the
// source, or two unreadable discs would count as equal.
std::vector<Title> TitlesOf(const fs::path& disc) {
    BLURAY* bluray = bd_open(disc.c_str(), nullptr);
    if (!bluray) return {};
    std::vector<Title> titles;
    // TITLES_ALL and a minimum length of 0 keep duplicate and very short titles, so the small
    // fixture clips aren't filtered out.
    const std::uint32_t count = bd_get_titles(bluray, TITLES_ALL, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        BLURAY_TITLE_INFO* info = bd_get_title_info(bluray, i, 0);
        titles.push_back({info->duration, info->chapter_count, info->clip_count});
        bd_free_title_info(info);
    }
    bd_close(bluray);
    return titles;
}

// A file that can't be opened reads as an empty string, so whether files exist is checked
// separately with FilesBelow.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every regular file below `root`, relative to it.
std::vector<std::string> FilesBelow(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
    // Directory iteration has no guaranteed order, so the names are sorted to be comparable with a
    // fixed list.
    std::sort(files.begin(), files.end());
    return files;
}

void ExpectWrittenLike(const fs::path& source, const fs::path& written) {
    const std::vector<Title> expected = TitlesOf(source);
    // ASSERT leaves just this helper, not the test that called it, so the checks after the call
    // still run.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(TitlesOf(written), expected);
}

TEST(HdStructureSave, WritesTheBluRayLayoutFromAFolderAndAnImage) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path() / "disc", false);
    const fs::path image = scratch.path() / "disc.iso";
    ASSERT_EQ(test::RunPeer("genisoimage -quiet -f -udf -o " + test::Quote(image) + " " +
                            test::Quote(disc))
                  .Status,
              0);
    for (const fs::path& source : {disc, image}) {
        // The source's last path part keeps the targets apart, as in out-disc.iso for the image,
        // so the second save doesn't write over the first.
        const fs::path target = scratch.path() / ("out-" + source.filename().string());
        RecordingSink sink;
        auto structure = THdStructure::CreateSpecializedStructureHD(source.string(), &sink);
        ASSERT_TRUE(structure);
        // A second argument of 2 makes Load fill ClipInf as well; with 1 the clip files are tested
        // but ClipInf stays empty.
        ASSERT_EQ(structure->Load(2, 2), 0) << source;
        ASSERT_EQ(structure->Save(target.string()), 0) << source;
        // A Blu-ray save places the disc below ROOT in the target folder, an AVCHD save below
        // AVCHD.
        const fs::path root = target / "ROOT";
        ExpectWrittenLike(disc, root);
        for (const char* clip : {"00001", "00002"})
            EXPECT_EQ(Bytes(root / "BDMV/STREAM" / (std::string(clip) + ".m2ts")),
                      Bytes(disc / "BDMV/STREAM" / (std::string(clip) + ".m2ts")));
        for (const char* file : {"index.bdmv", "MovieObject.bdmv", "PLAYLIST/00001.mpls",
                                 "CLIPINF/00001.clpi", "CLIPINF/00002.clpi"})
            EXPECT_EQ(Bytes(root / "BDMV/BACKUP" / file), Bytes(root / "BDMV" / file)) << file;
        TMovieObjectBDMV movie;
        ASSERT_EQ(movie.Load((root / "BDMV/MovieObject.bdmv").string()), 0);
        EXPECT_EQ(movie.TypeIndicator2, "0200");
        THdPlayList playlist;
        ASSERT_EQ(playlist.Load((root / "BDMV/PLAYLIST/00001.mpls").string()), 0);
        // An address of 0 means that the playlist has no extension data, although the source
        // playlist had a name block there.
        EXPECT_EQ(playlist.ExtensionDataStartAddress, 0u);
        // This folder has to exist but holds no files, so the total below stays at twelve: five
        // database files, their five backups and two streams.
        EXPECT_TRUE(fs::is_directory(root / "CERTIFICATE/BACKUP"));
        // Nothing but the finished files: no temporary names stay.
        EXPECT_EQ(FilesBelow(root).size(), 12u);
    }
}

TEST(HdStructureSave, WritesTheAvchdLayoutInShortNames) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path() / "disc", true);
    RecordingSink sink;
    auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), &sink);
    ASSERT_TRUE(dynamic_cast<TAVCHD*>(structure.get()));
    ASSERT_EQ(structure->Load(2, 2), 0);
    // The test doesn't set this: loading an AVCHD tree selects the short names, and Save then
    // writes the extensions BDM, MPL, CPI and MTS.
    EXPECT_EQ(structure->OutExtSize, EHdOutputType::otLegacy83);
    ASSERT_EQ(structure->Save((scratch.path() / "out").string()), 0);
    const fs::path written = scratch.path() / "out/AVCHD";
    EXPECT_EQ(FilesBelow(written),
              (std::vector<std::string>{
                  "BDMV/BACKUP/CLIPINF/00001.CPI", "BDMV/BACKUP/CLIPINF/00002.CPI",
                  "BDMV/BACKUP/INDEX.BDM", "BDMV/BACKUP/MOVIEOBJ.BDM",
                  "BDMV/BACKUP/PLAYLIST/00001.MPL", "BDMV/CLIPINF/00001.CPI",
                  "BDMV/CLIPINF/00002.CPI", "BDMV/INDEX.BDM", "BDMV/MOVIEOBJ.BDM",
                  "BDMV/PLAYLIST/00001.MPL", "BDMV/STREAM/00001.MTS", "BDMV/STREAM/00002.MTS"}));
    ExpectWrittenLike(disc, written);
    EXPECT_EQ(Bytes(written / "BDMV/STREAM/00002.MTS"), Bytes(disc / "BDMV/STREAM/00002.MTS"));
    // The playlist's progress text is its name from the extension data.
    const auto named = std::find_if(sink.records.begin(), sink.records.end(),
                                    [](const THdProgressRecord& r) { return r.kind == 3; });
    ASSERT_NE(named, sink.records.end());
    EXPECT_EQ(named->text, "Holiday");

    // An AVCHD structure refuses the Blu-ray layout before it creates the target folder, even
    // though the same loaded data has just been saved in short names.
    structure->OutExtSize = EHdOutputType::otBDMV;
    EXPECT_EQ(structure->Save((scratch.path() / "none").string()), kHdNotWritten);
    EXPECT_FALSE(fs::exists(scratch.path() / "none"));
}

TEST(HdStructureSave, LoadedDurationsAndRecordsOfASmallTree) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path() / "disc", false);
    RecordingSink sink;
    auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), &sink);
    ASSERT_EQ(structure->Load(2, 2), 0);
    const std::vector<Title> titles = TitlesOf(disc);
    ASSERT_EQ(titles.size(), structure->PlayLists.Count());
    const auto& items = structure->PlayLists.GetItem(0).blkPlayList.PlayItems;
    // Play item times count 45 kHz ticks, so the sum is doubled for the comparison: one second is
    // 45000 here and 90000 in libbluray.
    std::uint64_t ticks = 0;
    for (const TPlayItem& item : items)
        ticks += item.OutTime - item.InTime;
    EXPECT_EQ(titles[0].duration, ticks * 2); // libbluray counts 90 kHz ticks
    EXPECT_EQ(titles[0].clips, items.size());

    ASSERT_EQ(structure->Save((scratch.path() / "out").string()), 0);
    // Paths and sizes are left out, as they differ between runs. Kinds 10 and 12 enclose the copy
    // of each stream. The main pass reports the playlist (3) before the clips (7), and the backups
    // report it after them.
    struct Expected {
        std::uint8_t kind;
        std::uint32_t message;
        std::uint32_t flag;
    };
    // Load: one playlist. Save: index and movie object, playlist, clips, streams (each begun
    // and done), then the backups.
    const std::vector<Expected> expected = {
        {1, kHdMessageLoad, 1},  {0, kHdMessageSave, 0},  {0, kHdMessageSave, 1},
        {3, kHdMessageSave, 0},  {7, kHdMessageSave, 0},  {7, kHdMessageSave, 0},
        {10, kHdMessageSave, 0}, {12, kHdMessageSave, 0}, {10, kHdMessageSave, 0},
        {12, kHdMessageSave, 0}, {0, kHdMessageSave, 0},  {0, kHdMessageSave, 1},
        {7, kHdMessageSave, 0},  {7, kHdMessageSave, 0},  {3, kHdMessageSave, 0}};
    std::vector<THdProgressRecord> records;
    for (const THdProgressRecord& record : sink.records)
        if (record.kind != 11) records.push_back(record); // copy progress depends on sizes
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].kind, expected[i].kind) << i;
        EXPECT_EQ(records[i].message, expected[i].message) << i;
        EXPECT_EQ(records[i].flag, expected[i].flag) << i;
    }
}

// bd_info recognises a disc exactly where we find a structure, on folders and on images.
TEST(HdStructureSave, FindsAStructureWhereTheBdInfoPeerDoes) {
    ScratchFolder scratch;
    const fs::path bluRay = WriteTree(scratch.path() / "bd", false);
    const fs::path avchd = WriteTree(scratch.path() / "avchd", true);
    const fs::path image = scratch.path() / "bd.iso";
    ASSERT_EQ(test::RunPeer("genisoimage -quiet -f -udf -o " + test::Quote(image) + " " +
                            test::Quote(bluRay))
                  .Status,
              0);
    fs::create_directories(scratch.path() / "empty");
    for (const fs::path& source : {bluRay, avchd, image, scratch.path() / "empty"}) {
        const test::Result info = test::RunPeer("bd_info " + test::Quote(source) + " 2>&1");
        const bool peerFound = info.Output.find("BluRay detected     : yes") != std::string::npos;
        ESourceFileFormat fmt = ESourceFileFormat::sffUK;
        std::string path = source.string();
        // Replaces path with the index or image it finds. With an upward search turned off, fmt
        // stays sffUK for the empty folder, and the check below then skips creating a structure.
        FindHdStructureRoot(path, fmt, false);
        const bool found = fmt != ESourceFileFormat::sffUK &&
                           THdStructure::CreateSpecializedStructureHD(path, nullptr) != nullptr;
        EXPECT_EQ(found, peerFound) << source << "\n" << info.Output;
    }
}

TEST(HdStructureSave, AFailingOrStoppedCopyLeavesNoStream) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path() / "disc", false);
    // The second stream is a copy the test can cut short once its copy started.
    const fs::path second = disc / "BDMV/STREAM/00002.m2ts";
    const std::string bytes = Bytes(second);
    // Removing the entry first makes the next line create a new file. Writing in place would
    // change the data behind a link.
    fs::remove(second);
    std::ofstream(second, std::ios::binary) << bytes;
    for (const bool abort : {false, true}) {
        // Declared before structure and so destroyed after it, which keeps the sink alive for as
        // long as the structure holds its address.
        RecordingSink sink;
        auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), &sink);
        ASSERT_EQ(structure->Load(2, 2), 0);
        sink.onRecord = [&](const THdProgressRecord& record) {
            // Kind 10 opens a stream copy and its text is the source path, so the hook acts on the
            // second stream alone, when 00001 is already complete.
            if (record.kind != 10 || record.text != second.string()) return;
            if (abort)
                structure->Abort();
            else
                fs::resize_file(second, bytes.size() / 2);
        };
        const fs::path target = scratch.path() / (abort ? "stopped" : "failed");
        // The codes differ, but the outcome on disk is the same: the finished first stream stays
        // and no part of the second is left.
        EXPECT_EQ(structure->Save(target.string()), abort ? kHdSaveAborted : kHdNotWritten);
        const fs::path stream = target / "ROOT/BDMV/STREAM";
        EXPECT_EQ(FilesBelow(stream), std::vector<std::string>{"00001.m2ts"});
        // The first pass leaves this stream at half its size, and the second needs it whole again.
        std::ofstream(second, std::ios::binary | std::ios::trunc) << bytes;
    }
}

TEST(HdStructureSave, AStreamMissingFromTheSourceFailsTheSave) {
    ScratchFolder scratch;
    const fs::path disc = WriteTree(scratch.path() / "disc", false);
    auto structure = THdStructure::CreateSpecializedStructureHD(disc.string(), nullptr);
    ASSERT_EQ(structure->Load(2, 2), 0);
    // Removed after Load, which would otherwise report the file itself and drop the play item, so
    // that Save would no longer look for the stream.
    fs::remove(disc / "BDMV/STREAM/00002.m2ts");
    EXPECT_EQ(structure->Save((scratch.path() / "out").string()), kHdNotWritten);
    EXPECT_EQ(structure->MissingFilesList,
              std::vector<std::string>{(disc / "BDMV/STREAM/00002.m2ts").string()});
}

} // namespace hd_structure_save_test
} // namespace pelvor
