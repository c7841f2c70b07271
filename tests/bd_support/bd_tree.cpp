/*
 * Builds Blu-ray and AVCHD trees from the fixture streams and writes them out as folders or as an
 * image. FixtureClip loads clip information once and shares it; WholeClipItem turns it into a play
 * item, and OneClipBdTree wraps one such item in a complete tree. Callers may also fill a BdTree
 * themselves, as long as each clip name its playlists use is listed in its clips. WriteBdTree
 * saves the parts and links the streams, deriving the member paths from the index path.
 */
#include "tests/bd_support/bd_tree.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "bluray/database/hd_paths.h"
#include "storage/image_tree.h"
#include "tests/bd_support/bd_fixtures.h"

namespace pelvor::testing {

namespace {

namespace fs = std::filesystem;

void RequireTreeStep(bool condition, const std::string& what) {
    if (!condition) throw std::runtime_error(what);
}

} // namespace

// The lock is held while loading, so two threads cannot load the same clip twice. References stay
// valid because map entries do not move. An unknown index or a failed load throws and caches
// nothing.
const THdClipInformationFile& FixtureClip(std::size_t fixture) {
    static std::mutex lock;
    static std::map<std::size_t, THdClipInformationFile> clips;
    const std::lock_guard<std::mutex> guard(lock);
    const auto found = clips.find(fixture);
    if (found != clips.end()) return found->second;
    THdClipInformationFile clip;
    const std::string path = BdFixtures().at(fixture).clip_information.string();
    RequireTreeStep(clip.Load(path, true) == 0, "cannot read " + path);
    return clips.emplace(fixture, std::move(clip)).first->second;
}

TPlayItem WholeClipItem(const std::string& clipName, const THdClipInformationFile& clip) {
    TPlayItem item;
    item.ClipinformationFileName = clipName;
    item.ConnectionCondition = 1; // not seamless
    // Throws when the clip has no sequence. Play items and sequences both count at 45 kHz, so the
    // times carry over unchanged.
    const TSTCSequence& sequence = clip.blkSequenceInfo.Items.at(0);
    item.InTime = sequence.PresentationStartTime;
    item.OutTime = sequence.PresentationEndTime;
    for (const TblkStreamCodingInfo& stream : clip.blkProgramInfo.Streams) {
        TStreamInfoPair row;
        row.StreamEntry.seType = 1;
        row.StreamEntry.StreamEntryDefinition = TStreamEntryTypeOne{stream.StreamPID};
        row.StreamAttribute.StreamCodingType = stream.StreamCodingType;
        // The clip keeps its own attribute, so the item gets a clone and does not depend on how
        // long the clip lives.
        row.StreamAttribute.StreamAttributeDefinition = stream.blkStreamCodingType->Clone();
        // Whatever is not video goes to the primary audio rows, which fits the fixtures, as they
        // hold only H.264 and sound.
        const bool video =
            StreamAttributeClassOf(stream.StreamCodingType) == EStreamAttributeClass::Video;
        (video ? item.blkSTNTable.PrimaryVideoStreamEntries
               : item.blkSTNTable.PrimaryAudioStreamEntries)
            .push_back(std::move(row));
    }
    return item;
}

BdTree OneClipBdTree(std::size_t fixture, bool avchd) {
    BdTree tree;
    tree.avchd = avchd;
    tree.clips = {{"00001", fixture}};
    THdPlayList& playlist = tree.playlists.emplace_back();
    playlist.PlaylistFileName = "00001";
    playlist.blkAppInfoPlayList.Initialize();
    playlist.blkPlayList.PlayItems = {WholeClipItem("00001", FixtureClip(fixture))};
    tree.movieObjects.MovieObjects.emplace_back();
    return tree;
}

fs::path WriteBdTree(const fs::path& root, BdTree& tree) {
    // The members' names follow the index's: 8.3 beside INDEX.BDM.
    const fs::path disc = tree.avchd ? root / "AVCHD" : root;
    const fs::path bdmv = disc / "BDMV";
    const std::string index = (bdmv / (tree.avchd ? "INDEX.BDM" : "index.bdmv")).string();
    RequireTreeStep(tree.index.Save(index) == 0, "cannot write " + index);
    const fs::path movieObjects = bdmv / (tree.avchd ? "MOVIEOBJ.BDM" : "MovieObject.bdmv");
    RequireTreeStep(tree.movieObjects.Save(movieObjects.string()) == 0,
                    "cannot write movie objects");
    for (const BdTreeClip& clip : tree.clips) {
        // The cached clip is const and shared, so a copy is saved.
        THdClipInformationFile info = FixtureClip(clip.fixture);
        RequireTreeStep(info.save(ClipInfPathFromIndex(index, clip.name)) == 0,
                        "cannot write clip " + clip.name);
        const fs::path stream = StreamPathFromIndex(index, clip.name);
        // The link needs its folder to exist. create_symlink throws if the name is taken, so a
        // tree must go into a fresh root.
        fs::create_directories(stream.parent_path());
        fs::create_symlink(BdFixtures().at(clip.fixture).stream, stream);
    }
    for (THdPlayList& playlist : tree.playlists) {
        const std::string path = PlaylistPathFromIndex(index, playlist.PlaylistFileName);
        RequireTreeStep(playlist.Save(path) == 0, "cannot write playlist " + path);
    }
    return disc;
}

void WriteImageOf(const fs::path& folder, const fs::path& image) {
    TImageTree tree;
    tree.IncludeIso = tree.IncludeJoliet = tree.IncludeUdf = true;
    tree.CacheStrategy = cache_all;
    tree.Volume().SetVolumeId("PELVOR");
    tree.SourceRoot = folder.string();
    RequireTreeStep(tree.ScanSingle(), "scanning " + folder.string());
    RequireTreeStep(tree.BuildStructures(image.string(), true), "writing " + image.string());
}

} // namespace pelvor::testing
