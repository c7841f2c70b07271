/*
 * Builds small Blu-ray trees and project objects for the tests. The disc writes three clips and
 * one playlist into a scratch folder and keeps the index path, from which the clip information
 * paths are derived. The other helpers point the program at a data folder through the environment,
 * or append playlists and hand-made items to a project.
 */
#include "tests/bluray/hd_project_fixture.h"

#include <cstdlib>

#include "bluray/database/hd_paths.h"
#include "tests/bd_support/bd_fixtures.h"
#include "tests/bd_support/bd_tree.h"

namespace pelvor::testing {

namespace {

// Runs parallel to kClipNames: entry i is the fixture behind name i, so both arrays need the same
// length.
constexpr std::size_t kFixtureOfClip[] = {0, 1, 2};
const char* const kClipNames[] = {"00001", "00002", "00003"};

} // namespace

ProjectDisc::ProjectDisc() {
    BdTree tree;
    THdPlayList playlist;
    playlist.PlaylistFileName = "00001";
    playlist.blkAppInfoPlayList.Initialize();
    for (std::size_t i = 0; i < std::size(kClipNames); ++i) {
        tree.clips.push_back({kClipNames[i], kFixtureOfClip[i]});
        playlist.blkPlayList.PlayItems.push_back(
            WholeClipItem(kClipNames[i], FixtureClip(kFixtureOfClip[i])));
    }
    tree.playlists.push_back(std::move(playlist));
    tree.movieObjects.MovieObjects.emplace_back();
    disc_ = WriteBdTree(folder_.path(), tree);
    index_ = (disc_ / "BDMV" / "index.bdmv").string();
}

std::string ProjectDisc::ClipInf(std::string_view name) const {
    return ClipInfPathFromIndex(index_, name);
}

DataFolder::DataFolder(bool withIntro) {
    // The setting is process-wide, and the destructor unsets it instead of restoring an older
    // value, so two of these objects must not overlap.
    setenv("PELVOR_EXE_DIR", withIntro ? PELVOR_BLURAY_DATA_DIR : empty_.path().c_str(), 1);
}

DataFolder::~DataFolder() {
    unsetenv("PELVOR_EXE_DIR");
}

TVscHdPlaylist& AddPlaylist(THdVsController& project, const std::string& name,
                            EHDCheckState state) {
    project.AddPlayList(project.Playlists().Count(), name, state, false, 0, 1, 0, 0, 0, 0, 0, 0, 1,
                        1, 0x90, {}, 0, 0, 1);
    return project.Playlists().Last();
}

TVscHdPlayItem& AddBareItem(TVscHdPlaylist& playlist, const std::string& clipPath, std::uint32_t in,
                            std::uint32_t out, std::int64_t fileSize) {
    TVscHdPlayItem& item = playlist.PlayItems.Add();
    item.SetStaticData(clipPath, "/disc/BDMV/index.bdmv", EMovieType::m2tsClipInf, fileSize);
    item.SetTimes(in, out);
    return item;
}

} // namespace pelvor::testing
