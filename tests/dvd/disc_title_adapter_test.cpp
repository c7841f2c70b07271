// The disc-title adapter: prototype names, what picked paths are, the prototypes of
// dvdauthor discs and written Blu-ray trees, the cache and its loading events, and the
// sources and demuxer objects a prototype opens as.
#include <gtest/gtest.h>

#include <fstream>

#include "bluray/analysis/hd_discriminator.h"
#include "bluray/structure/hd_structure.h"
#include "dvd/adapter/disc_source_classification.h"
#include "dvd/adapter/file_prototype_manager.h"
#include "dvd/adapter/prototype_names.h"
#include "dvd/analysis/dvd_discriminator.h"
#include "dvd/demux/dvd_demuxer.h"
#include "dvd_fixtures.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "media/input/ffmpeg_input_file.h"
#include "storage/file_cluster.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace disc_title_adapter_test {

using namespace pelvor::testing;
namespace fs = std::filesystem;

// Missing parent folders are made first, so a test can name a deep path at once. The stream is a
// temporary that is closed at the end of its statement, so the bytes are on disk before the next
// step reads or packs them. A file already there is overwritten.
void Touch(const fs::path& file, const std::string& bytes = {}) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The contents of `folder`, not the folder itself, become the root of the image: packing
// `dvd/Disc` puts VIDEO_TS at the top level. Joliet (-J) and Rock Ridge (-r) keep the long,
// mixed-case names. The paths go to the command in single quotes, so they must hold none
// themselves.
void PackImage(const fs::path& folder, const fs::path& image) {
    ASSERT_EQ(RunCommand("genisoimage -quiet -J -r -o '" + image.string() + "' '" +
                         folder.string() + "'"),
              0);
}

// The first file stands for the whole cluster. An empty cluster gives an empty string, so callers
// can compare without indexing into nothing.
std::string ClusterFile(const TFileCluster& cluster) {
    return cluster.Count() > 0 ? cluster.Files(0).GetFileName() : std::string();
}

// A disc prototype is one string: a kind prefix, the source path, the display text after its
// marker and the playlist index after its own. The test takes such names apart row by row, then
// checks that building one from its parts gives the same string back.
TEST(PrototypeNames, ParseKindSourceDisplayTextAndIndex) {
    // Each escaped pair in the literal is one backslash, so the name holds two of them between the
    // colon and the path, and the source begins at the slash that follows.
    const std::string bd = "[ZEL-BD]:\\\\/Movie/BDMV/index.bdmv[ZEL-DisplayName]=Main "
                           "feature[ZEL-PlaylistIndex]=3";
    const std::string dvd_source = "/Discs/Film/VIDEO_TS/VIDEO_TS.IFO";
    // Makes the same DVD name with differing index texts, so that the rows below differ in nothing
    // but how the index parses.
    const auto dvd = [&](const std::string& index) {
        return "[ZEL-DVD]:\\\\" + dvd_source +
               "[ZEL-DisplayName]=Episode[ZEL-PlaylistIndex]=" + index;
    };
    struct Row {
        std::string name;
        ELoadedFilesKind kind;
        std::string sorter_path;
        std::string display;
        int index;
    };
    // The index is read apart from the kind: with a space before the prefix the name counts as a
    // plain file, its display text is what follows the last slash, markers included, and the index
    // is still 3. An index text must be a whole non-negative number that fits an int; "2x" is not
    // cut to 2, it gives -1, and so does 99999999999.
    const Row rows[] = {
        {bd, lfkHdStructure, "/Movie/BDMV/index.bdmv", "Main feature", 3},
        {dvd("0"), lfkDvd, dvd_source, "Episode", 0},
        // Index texts that are no index of a collection.
        {dvd(""), lfkDvd, dvd_source, "Episode", -1},
        {dvd("x"), lfkDvd, dvd_source, "Episode", -1},
        {dvd("-1"), lfkDvd, dvd_source, "Episode", -1},
        {dvd("99999999999"), lfkDvd, dvd_source, "Episode", -1},
        {dvd("2x"), lfkDvd, dvd_source, "Episode", -1},
        // A prefix later than the first character makes a plain name.
        {" " + bd, lfkFiles, "", "index.bdmv[ZEL-DisplayName]=Main feature[ZEL-PlaylistIndex]=3",
         3},
        // Without the display marker there is no source to find.
        {"[ZEL-BD]:\\\\/m/index.bdmv[ZEL-PlaylistIndex]=1", lfkHdStructure, "", "", 1},
        {"/Media/Film.MKV", lfkFiles, "", "Film.MKV", -1},
        {"", lfkFiles, "", "", -1},
    };
    TFilePrototypeManager adapter;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(adapter.GetPrototypeKind(row.name), row.kind);
        EXPECT_EQ(adapter.GetPrototypeSorterPath(row.name), row.sorter_path);
        EXPECT_EQ(adapter.GetPrototypeDisplayName(row.name), row.display);
        EXPECT_EQ(PrototypePlaylistIndex(row.name), row.index);
        // No disc behind any of them: nothing is found and nothing is cached.
        EXPECT_FALSE(adapter.CheckPrototype(row.name));
        EXPECT_EQ(adapter.GetPrototypeSorterName(row.name), "");
    }
    // The round trip against the string written by hand above: a change of marker, order or
    // separator in the builder shows here even if the parser were changed to match. The free
    // functions below must agree with what the adapter answered for the same name.
    EXPECT_EQ(MakePrototypeName(lfkHdStructure, "/Movie/BDMV/index.bdmv", "Main feature", 3), bd);
    EXPECT_EQ(GetFilePrototypeKind(bd), lfkHdStructure);
    EXPECT_FALSE(CheckFilePrototype(bd));
}

// Structures made of empty files: classification reads names only.
class PickedPaths : public ::testing::Test {
protected:
    // The tree is built once for the suite, since the tests of this fixture just read it. The
    // images are packed last because they are copies of folders that must be complete by then.
    static void SetUpTestSuite() {
        scratch_ = new test::ScratchFolder;
        const fs::path root = scratch_->path();
        // Each top folder is one case: `both` holds a DVD and a Blu-ray structure, `backup` has
        // its index and movie objects in BACKUP alone, `unplayable` has an index without movie
        // objects, and `avchd` uses the short names INDEX.BDM and MOVIEOBJ.BDM two folders down.
        // `plain` becomes an image with no disc structure in it.
        for (const char* file :
             {"dvd/Disc/VIDEO_TS/VIDEO_TS.IFO", "dvd/Disc/VIDEO_TS/VIDEO_TS.BUP",
              "dvd/Disc/VIDEO_TS/VTS_01_0.IFO", "dvd/Disc/VIDEO_TS/VTS_01_0.BUP",
              "dvd/Disc/VIDEO_TS/VTS_01_1.VOB", "both/VIDEO_TS/VIDEO_TS.IFO",
              "both/BDMV/index.bdmv", "both/BDMV/MovieObject.bdmv", "backup/BDMV/BACKUP/index.bdmv",
              "backup/BDMV/BACKUP/MovieObject.bdmv", "unplayable/BDMV/index.bdmv",
              "unplayable/Clip.M2TS", "bd/BDMV/index.bdmv", "bd/BDMV/MovieObject.bdmv",
              "bd/BDMV/BACKUP/index.bdmv", "avchd/PRIVATE/AVCHD/BDMV/INDEX.BDM",
              "avchd/PRIVATE/AVCHD/BDMV/MOVIEOBJ.BDM", "Clips/Film.MKV", "plain/readme.txt"})
            Touch(root / file);
        PackImage(root / "dvd" / "Disc", root / "dvd.iso");
        PackImage(root / "bd", root / "bd.iso");
        PackImage(root / "plain", root / "Plain.ISO");
    }
    static void TearDownTestSuite() { delete scratch_; }
    // Gives the full path of an entry in the scratch folder. It reads the static pointer, so it
    // can be called only between the suite's set-up and tear-down, not from a static initialiser.
    static std::string At(const std::string& relative) { return scratch_->file(relative); }

    // Static because the suite's set-up and tear-down run without a fixture object; the one
    // allocates it and the other deletes it.
    static test::ScratchFolder* scratch_;
};
test::ScratchFolder* PickedPaths::scratch_ = nullptr;

TEST_F(PickedPaths, OnePathIsAPlainFileADiscOrNothing) {
    struct Row {
        std::string picked;
        ELoadedFilesKind kind;
        std::string source; // the path the disc is analysed under, or the path kept
    };
    const std::string dvd_ifo = At("dvd/Disc/VIDEO_TS/VIDEO_TS.IFO");
    // A folder is searched below its top level: `dvd` leads to the VIDEO_TS.IFO two folders down.
    // Where both structures are present the DVD is chosen. An image is its own source whatever it
    // holds, and an image without a disc structure stays a plain file. Where nothing is found the
    // path is left as it was picked.
    const Row rows[] = {
        {At("dvd"), lfkDvd, dvd_ifo},
        {dvd_ifo, lfkDvd, dvd_ifo},
        {At("both"), lfkDvd, At("both/VIDEO_TS/VIDEO_TS.IFO")},
        {At("backup"), lfkNothing, At("backup")},
        {At("unplayable"), lfkNothing, At("unplayable")},
        {At("bd"), lfkHdStructure, At("bd/BDMV/index.bdmv")},
        {At("avchd"), lfkHdStructure, At("avchd/PRIVATE/AVCHD/BDMV/INDEX.BDM")},
        {At("bd/BDMV/index.bdmv"), lfkHdStructure, At("bd/BDMV/index.bdmv")},
        {At("dvd.iso"), lfkDvd, At("dvd.iso")},
        {At("bd.iso"), lfkHdStructure, At("bd.iso")},
        {At("Plain.ISO"), lfkFiles, At("Plain.ISO")},
        {At("Clips/Film.MKV"), lfkFiles, At("Clips/Film.MKV")},
        {At("missing"), lfkNothing, At("missing")},
    };
    for (const Row& row : rows) {
        // ClassifyPath rewrites its argument from the picked path to the source, so it gets a copy
        // and the row keeps the original for the messages.
        std::string path = row.picked;
        EXPECT_EQ(ClassifyPath(path), row.kind) << row.picked;
        EXPECT_EQ(path, row.source) << row.picked;
    }
    // A plain file is its own prototype, its case kept.
    TFilePrototypeManager adapter;
    // The stale entry shows that the output list is replaced, not appended to. The failing call
    // further down must leave it empty as well, so a caller cannot mistake the previous pick's
    // prototypes for the new one's.
    std::vector<std::string> prototypes{"stale"};
    EXPECT_TRUE(adapter.AddFile(At("Clips/Film.MKV"), prototypes));
    EXPECT_EQ(prototypes, std::vector<std::string>{At("Clips/Film.MKV")});
    EXPECT_FALSE(adapter.AddFile(At("missing"), prototypes));
    EXPECT_TRUE(prototypes.empty());
}

// Lists are classified by other rules than single paths: a DVD folder yields the IFO files of its
// title sets instead of VIDEO_TS.IFO, and folders contribute their plain files, so `unplayable`,
// which is nothing as a single path, gives its Clip.M2TS here.
TEST_F(PickedPaths, AListIsPlainFilesOrTheFirstDiscsSources) {
    const std::string film = At("Clips/Film.MKV");
    struct Row {
        std::vector<std::string> picked;
        ELoadedFilesKind kind;
        std::vector<std::string> sources;
    };
    // A missing path is skipped rather than failing the list. Once a disc is met, the plain files
    // are dropped whether they come before it or after it, as the rows with `film` show.
    const Row rows[] = {
        {{film, At("missing")}, lfkFiles, {film}},
        {{At("missing")}, lfkNothing, {}},
        // The title sets beside the VIDEO_TS file met, wherever the list's first file lies.
        {{film, At("dvd/Disc/VIDEO_TS/VIDEO_TS.BUP")},
         lfkDvd,
         {At("dvd/Disc/VIDEO_TS/VTS_01_0.IFO")}},
        // A disc in a later folder replaces the plain files met before it.
        {{At("plain"), At("bd")}, lfkHdStructure, {At("bd/BDMV/index.bdmv")}},
        {{At("dvd")}, lfkDvd, {At("dvd/Disc/VIDEO_TS/VTS_01_0.IFO")}},
        // An index without movie objects is no disc, in a folder's files either.
        {{At("unplayable")}, lfkFiles, {At("unplayable/Clip.M2TS")}},
        {{At("bd.iso"), film}, lfkHdStructure, {At("bd.iso")}},
    };
    for (const Row& row : rows) {
        // Starting from a stale entry proves that the list is cleared even when the result is
        // lfkNothing, where an empty list is expected.
        std::vector<std::string> sources{"stale"};
        EXPECT_EQ(ClassifyPaths(row.picked, sources), row.kind) << row.picked.front();
        EXPECT_EQ(sources, row.sources) << row.picked.front();
    }
    // Leads from a title set's IFO back to the VIDEO_TS.IFO beside it, the path a single pick of
    // the same disc gives. Both ways of picking thus name one source. An image has no such
    // neighbour and is returned unchanged.
    EXPECT_EQ(DvdSourceOfList({At("dvd/Disc/VIDEO_TS/VTS_01_0.IFO")}),
              At("dvd/Disc/VIDEO_TS/VIDEO_TS.IFO"));
    EXPECT_EQ(DvdSourceOfList({At("dvd.iso")}), At("dvd.iso"));

    TFilePrototypeManager adapter;
    std::vector<std::string> prototypes;
    EXPECT_TRUE(adapter.AddFiles({film}, prototypes));
    EXPECT_EQ(prototypes, std::vector<std::string>{film});
}

// Records the loading callbacks in the order they fire. The handlers capture `this`, so the object
// must stay where it is for as long as the adapter may load something. The kind is written as its
// enum number, so a DVD shows as "start 3".
struct LoadingEvents {
    std::vector<std::string> seen;
    void Attach(TFilePrototypeManager& adapter) {
        // The sink reference is left untouched here, so the analysis goes on with whatever sink
        // the adapter already had.
        adapter.SetOnStartLoading(
            [this](IInputFileAdapter&, ELoadedFilesKind kind, IHdProgressSink*&) {
                seen.push_back("start " + std::to_string(kind));
            });
        adapter.SetOnEndLoading([this](IInputFileAdapter&, bool success) {
            seen.push_back(success ? "end true" : "end false");
        });
    }
};

// The prototypes the analysis of `source` should give: one per main feature.
std::vector<std::string> ExpectedDvdPrototypes(const std::string& source,
                                               const std::string& name_prefix = {}) {
    // Runs the analysis directly, without the adapter, so that the expected names come from an
    // independent path and not from the code under test.
    TV2DvdDiscriminator analysis(source, nullptr, false, true);
    // The playlists must be distributed before the main features are walked, as this is the step
    // that sorts them.
    analysis.Distribute(false, false, true);
    std::vector<std::string> names;
    for (auto walk = analysis.MainFeatures().GetEnumerator(); walk.MoveNext();) {
        const auto* wrapper = walk.GetCurrent();
        // The index in the name is the title's position in the controller's whole playlist
        // collection, not its rank among the main features. The two differ as soon as a title that
        // is no main feature comes earlier.
        const int index = analysis.Controller()->Playlists.IndexOf(wrapper->Playlist());
        names.push_back(MakePrototypeName(lfkDvd, source, name_prefix + wrapper->FKindSetToText,
                                          static_cast<std::size_t>(index)));
    }
    return names;
}

TEST(DiscTitleAdapter, AnalysesADvdOnceAndNamesEachMainFeature) {
    const DvdFixture& dvd = AuthoredDvd("pal_episodes");
    const std::string ifo = (dvd.folder / "VIDEO_TS.IFO").string();
    // The disc is picked once as the folder above VIDEO_TS, whose source is the IFO inside it, and
    // once as an image, which is its own source.
    for (const auto& [picked, source] : {std::pair{dvd.folder.parent_path().string(), ifo},
                                         std::pair{dvd.image.string(), dvd.image.string()}}) {
        SCOPED_TRACE(picked);
        const std::vector<std::string> expected = ExpectedDvdPrototypes(source);
        ASSERT_EQ(expected.size(), 2u); // two episodes
        // A fresh adapter for each pass starts with an empty cache, so the first pick has to load
        // the disc and fire both events.
        TFilePrototypeManager adapter;
        LoadingEvents events;
        events.Attach(adapter);
        std::vector<std::string> prototypes;
        ASSERT_TRUE(adapter.AddFile(picked, prototypes));
        EXPECT_EQ(prototypes, expected);
        EXPECT_EQ(events.seen, (std::vector<std::string>{"start 3", "end true"}));
        // The second pick is answered from the cache.
        ASSERT_TRUE(adapter.AddFile(picked, prototypes));
        EXPECT_EQ(prototypes, expected);
        // Still the two events of the first pick: a second analysis would have added another start
        // and end and made it four.
        EXPECT_EQ(events.seen.size(), 2u);
        for (const std::string& prototype : prototypes) {
            EXPECT_TRUE(adapter.CheckPrototype(prototype));
            EXPECT_EQ(adapter.GetPrototypeSorterName(prototype), "pal_episodes");
            EXPECT_FALSE(adapter.Update(prototype)); // its analysis is good
        }
        // A list names the disc in each display text.
        ASSERT_TRUE(adapter.AddFiles({source}, prototypes));
        EXPECT_EQ(prototypes, ExpectedDvdPrototypes(source, "pal_episodes - "));
        EXPECT_EQ(events.seen.size(), 2u);
    }
}

// A model loaded over a VOB set too short to hold its cells: the analysis runs and finds no
// main feature.
fs::path DiscWithoutVobs(const fs::path& at) {
    const DvdFixture& dvd = AuthoredDvd("pal_features");
    fs::create_directories(at);
    // The IFO and BUP files are copied whole, so the model loads as for the real disc; just the
    // VOBs are replaced, by files of five bytes.
    for (const auto& entry : fs::directory_iterator(dvd.folder)) {
        if (entry.path().extension() == ".VOB")
            Touch(at / entry.path().filename(), "short");
        else
            fs::copy_file(entry.path(), at / entry.path().filename());
    }
    return at / "VIDEO_TS.IFO";
}

// Two failures are told apart. A disc that cannot be opened leaves no entry, so each pick loads
// again, while one that opens but yields no main feature is remembered as failed until Update is
// called for it.
TEST(DiscTitleAdapter, FailedAnalysesStayCachedUntilUpdateUnopenedOnesAreNot) {
    test::ScratchFolder scratch;
    TFilePrototypeManager adapter;
    LoadingEvents events;
    events.Attach(adapter);
    std::vector<std::string> prototypes;

    // Unreadable IFOs: nothing opens, nothing is cached, the next pick tries again.
    Touch(scratch / "unreadable/VIDEO_TS/VIDEO_TS.IFO", "not an IFO");
    EXPECT_FALSE(adapter.AddFile(scratch.file("unreadable"), prototypes));
    EXPECT_FALSE(adapter.AddFile(scratch.file("unreadable"), prototypes));
    // Two picks give two full pairs of events, which shows that the first failure was not cached.
    // Each start is matched by an end even though nothing opened.
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{"start 3", "end false", "start 3", "end false"}));
    const std::string unreadable =
        MakePrototypeName(lfkDvd, scratch.file("unreadable/VIDEO_TS/VIDEO_TS.IFO"), "x", 0);
    EXPECT_FALSE(adapter.Update(unreadable));

    // Analysed but failed: cached as failed, answered false without a second analysis.
    events.seen.clear();
    const std::string failed_source = DiscWithoutVobs(scratch / "failed/VIDEO_TS").string();
    EXPECT_FALSE(adapter.AddFile(failed_source, prototypes));
    EXPECT_FALSE(adapter.AddFile(failed_source, prototypes));
    EXPECT_TRUE(prototypes.empty());
    // One pair for two picks: the second false came from the cached failure.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"start 3", "end false"}));
    const std::string failed = MakePrototypeName(lfkDvd, failed_source, "x", 0);
    EXPECT_FALSE(adapter.CheckPrototype(failed));
    TDemuxObjects objects;
    TFileCluster cluster;
    EXPECT_FALSE(adapter.BuildFileCluster(failed, objects, cluster));
    // Update analyses it anew and replaces the entry; plain names and missing sources.
    EXPECT_TRUE(adapter.Update(failed));
    EXPECT_TRUE(adapter.Update("/any/plain/file.mkv"));
    EXPECT_FALSE(
        adapter.Update(MakePrototypeName(lfkDvd, scratch.file("gone/VIDEO_TS.IFO"), "x", 0)));
    EXPECT_FALSE(
        adapter.Update(MakePrototypeName(lfkHdStructure, scratch.file("gone/index.bdmv"), "x", 0)));
    EXPECT_EQ(events.seen.size(), 2u); // Update fires no events
}

TEST(DiscTitleAdapter, AnAnalysisThatRaisesStillEndsTheLoading) {
    // Throws at the first progress record, which breaks the analysis off from the inside. It is
    // declared before the adapter and so outlives it, as it must: the adapter keeps a plain
    // pointer to it.
    struct RaisingSink : IHdProgressSink {
        void Post(const THdProgressRecord&) override { throw std::runtime_error("aborted"); }
    } raising;
    const DvdFixture& dvd = AuthoredDvd("pal_features");
    TFilePrototypeManager adapter;
    LoadingEvents events;
    // Attach sets both handlers; the start handler is then replaced by the one below, while the
    // end handler stays. That is why the log reads "start" without a kind number.
    events.Attach(adapter);
    // The start handler hands over the sink the analysis reports to, and it stays.
    adapter.SetOnStartLoading([&](IInputFileAdapter&, ELoadedFilesKind, IHdProgressSink*& sink) {
        events.seen.push_back("start");
        sink = &raising;
    });
    std::vector<std::string> prototypes;
    // The exception must reach the caller unchanged, yet the end event has to fire on the way out;
    // otherwise a progress display opened at the start would stay open.
    EXPECT_THROW(adapter.AddFile(dvd.image.string(), prototypes), std::runtime_error);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"start", "end false"}));
    EXPECT_EQ(adapter.ProgressSink(), &raising);
}

TEST(DiscTitleAdapter, ADvdPrototypeOpensAsADetachedTitle) {
    RegisterDvdDemuxer();
    RegisterOwnItemTable();
    const DvdFixture& dvd = AuthoredDvd("pal_features");
    for (const fs::path& picked : {dvd.folder, dvd.image}) {
        SCOPED_TRACE(picked);
        // These are declared outside the inner block on purpose: they have to remain usable after
        // the adapter in it is destroyed.
        TDemuxObjects objects;
        TFileCluster cluster;
        std::string prototype;
        double seconds = 0;
        {
            auto adapter = std::make_shared<TFilePrototypeManager>();
            std::vector<std::string> prototypes;
            ASSERT_TRUE(adapter->AddFile(picked.string(), prototypes));
            ASSERT_EQ(prototypes.size(), 1u);
            prototype = prototypes.front();
            // The pointer leads into the adapter's own analysis and is valid just within this
            // block, so the duration is saved in `seconds` for the checks that come later.
            const TVscDvdVtst* title = adapter->GetDvdPlaylist(prototype);
            ASSERT_NE(title, nullptr);
            seconds = title->DurationInSeconds();
            ASSERT_TRUE(adapter->BuildFileCluster(prototype, objects, cluster));
            ASSERT_NE(objects.dvd_playlist, nullptr);
            // A different address with the same indexes and cell count: the caller gets a copy of
            // the title, not a share in the adapter's.
            EXPECT_NE(objects.dvd_playlist.get(), title);
            EXPECT_EQ(objects.dvd_playlist->BigIndex, title->BigIndex);
            EXPECT_EQ(objects.dvd_playlist->LittleIndex, title->LittleIndex);
            EXPECT_EQ(objects.dvd_playlist->Cells.Count(), title->Cells.Count());
            // The cluster holds the file the demuxer is to open: for a folder the IFO of the title
            // set, for an image the image itself.
            EXPECT_EQ(ClusterFile(cluster), title->DemuxerPath());
            EXPECT_EQ(ClusterFile(cluster), picked == dvd.image
                                                ? dvd.image.string()
                                                : (dvd.folder / "VTS_01_0.IFO").string());
            // An index outside the disc's titles changes nothing.
            const std::string outside =
                MakePrototypeName(lfkDvd, adapter->GetPrototypeSorterPath(prototype), "x", 99);
            EXPECT_FALSE(adapter->CheckPrototype(outside));
            // Fresh outputs show that a refused prototype fills neither the objects nor the
            // cluster, so a caller need not clean up after a false.
            TDemuxObjects untouched;
            TFileCluster empty;
            EXPECT_FALSE(adapter->BuildFileCluster(outside, untouched, empty));
            EXPECT_FALSE(untouched.any());
            EXPECT_EQ(empty.Count(), 0);
        }
        // The copy outlives the adapter that made it.
        EXPECT_DOUBLE_EQ(objects.dvd_playlist->DurationInSeconds(), seconds);

        // Registered, the adapter resolves the names input files are given.
        RegisterInputFileAdapter(std::make_shared<TFilePrototypeManager>());
        // The adapter just registered has not seen this disc, so the title must be found from the
        // prototype string alone.
        TFFmpegInputFile file;
        file.set_filename(prototype);
        ASSERT_NE(file.objects().dvd_playlist, nullptr);
        ASSERT_TRUE(file.open(0));
        // The opened file's duration is compared with the model's within 0.05 s, since the two
        // need not agree to the last digit.
        EXPECT_NEAR(file.duration(), seconds, 0.05);
        file.close();
        // Giving the same object a plain path must drop the title resolved for the previous name,
        // or the file would open as the wrong thing.
        file.set_filename((dvd.folder / "VTS_01_0.IFO").string());
        EXPECT_FALSE(file.objects().any());
        // The registration is global, so it is taken back before the next pass and before other
        // tests give names to input files.
        RegisterInputFileAdapter(nullptr);
    }
}

TEST(DiscTitleAdapter, ABluRayPrototypeOpensAsAOneTitleStructure) {
    test::ScratchFolder scratch;
    BdTree tree;
    tree.clips = {{"00001", 3}}; // 190 s
    THdPlayList playlist;
    playlist.PlaylistFileName = "00001";
    playlist.blkAppInfoPlayList.Initialize();
    // One play item spans the whole clip, with the same clip description that the tree writes as
    // "00001", so playlist and clip agree in length.
    playlist.blkPlayList.PlayItems = {WholeClipItem("00001", FixtureClip(3))};
    tree.playlists.push_back(playlist);
    tree.movieObjects.MovieObjects.emplace_back();
    const fs::path root = WriteBdTree(scratch / "disc", tree);
    const fs::path meta = root / "BDMV" / "META" / "DL";
    // The disc's title and cover are described in BDMV/META/DL. The thumbnail's href is relative
    // to the XML file, so the picture is put beside it; the test compares its file name, so a few
    // placeholder bytes do for the content.
    Touch(meta / "bdmt_eng.xml",
          "<di:title><di:name>Cover disc</di:name></di:title><di:thumbnail href=\"cover.jpg\" />");
    Touch(meta / "cover.jpg", "jpeg");

    TFilePrototypeManager adapter;
    std::vector<std::string> prototypes;
    ASSERT_TRUE(adapter.AddFile(root.string(), prototypes));
    ASSERT_EQ(prototypes.size(), 1u);
    EXPECT_EQ(adapter.GetPrototypeKind(prototypes[0]), lfkHdStructure);
    EXPECT_EQ(adapter.GetPrototypeSorterPath(prototypes[0]), (root / "BDMV/index.bdmv").string());
    std::string cover;
    EXPECT_TRUE(adapter.GetPrototypeSorterCoverPath(prototypes[0], cover));
    EXPECT_EQ(fs::path(cover).filename(), "cover.jpg");

    TDemuxObjects objects;
    TFileCluster cluster;
    ASSERT_TRUE(adapter.BuildFileCluster(prototypes[0], objects, cluster));
    ASSERT_NE(objects.hd_object, nullptr);
    // The object built holds just the playlist the prototype names, however many the disc has.
    EXPECT_EQ(objects.hd_object->PlayLists.Count(), 1u);
    EXPECT_FALSE(ClusterFile(cluster).empty());
}

// A multimedia file that records what it is asked to add.
struct RecordingInputFile : IFFmpegInputFile {
    std::string filename() const override { return name; }
    bool opened() const override { return false; }
    const std::vector<std::string>& options() const override { return lines; }
    void set_options(const std::vector<std::string>& value) override { lines = value; }
    std::string name;
    // The line present from the start reveals whether later options are appended or overwrite what
    // the file already had.
    std::vector<std::string> lines{"from_cluster=1"};
};
struct RecordingMultimediaFile : IMultimediaFile {
    bool insert_packet(const Tcached_AVpacket&) override { return false; }
    int Add_file(const std::string& name, int play_index,
                 std::shared_ptr<IFFmpegInputFile>& new_file) override {
        auto file = std::make_shared<RecordingInputFile>();
        file->name = name;
        // Kept here as well as handed back through `new_file`, so the test can inspect the options
        // set after this call returns.
        added.push_back(file);
        new_file = file;
        return play_index;
    }
    std::vector<std::shared_ptr<RecordingInputFile>> added;
};

// Without a prototype option, or with an empty one, the result is -1 and no file is added.
// Otherwise the prototype becomes the name of the new file and the play index 0 is returned. The
// option's name is matched whatever its case.
TEST(DiscTitleAdapter, BuildsAMultimediaFileFromThePrototypeOption) {
    TFilePrototypeManager adapter;
    RecordingMultimediaFile main;
    EXPECT_EQ(adapter.BuildMultimediaFile(main, {"vts=2"}), -1);
    EXPECT_EQ(adapter.BuildMultimediaFile(main, {"prototype="}), -1);
    EXPECT_TRUE(main.added.empty());
    EXPECT_EQ(adapter.BuildMultimediaFile(
                  main, {"Prototype=/Media/Film.MKV", "vts=2", "TINPUT_TITLESET", "angle=1"}),
              0);
    ASSERT_EQ(main.added.size(), 1u);
    EXPECT_EQ(main.added[0]->name, "/Media/Film.MKV");
    // The new lines follow the one the file already had, in their given order. The prototype
    // option itself and the bare word without a value are not passed on.
    EXPECT_EQ(main.added[0]->lines,
              (std::vector<std::string>{"from_cluster=1", "vts=2", "angle=1"}));
}

} // namespace disc_title_adapter_test
} // namespace pelvor
