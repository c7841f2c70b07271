// Whole BDMV and AVCHD trees for the tests, written from our model objects and the fixture
// streams: what players open and what the structure readers load.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "bluray/database/clip_information_file.h"
#include "bluray/database/index_file.h"
#include "bluray/database/movie_object_file.h"
#include "bluray/database/playlist_file.h"

namespace pelvor::testing {

struct BdTreeClip {
    std::string name;    // five digits
    std::size_t fixture; // index into BdFixtures()
};

struct BdTree {
    // AVCHD/BDMV with 8.3 names (INDEX.BDM, 00001.MPL, 00001.CPI, 00001.MTS), else BDMV with
    // long names.
    bool avchd = false;
    THdIndex index;
    TMovieObjectBDMV movieObjects;
    std::vector<BdTreeClip> clips;
    std::vector<THdPlayList> playlists; // saved under their PlaylistFileName
};

// The clip information of a fixture stream (saved with it), read once per process.
const THdClipInformationFile& FixtureClip(std::size_t fixture);
// A play item over the whole clip, with one stream row per stream of the clip.
TPlayItem WholeClipItem(const std::string& clipName, const THdClipInformationFile& clip);

// One clip of a fixture stream ("00001"), one playlist over the whole of it and one movie
// object: the least tree the structure readers and players take.
BdTree OneClipBdTree(std::size_t fixture, bool avchd = false);

// Writes the tree below `root` (the streams are links to the fixtures) and answers the
// folder that holds BDMV, the one players open.
std::filesystem::path WriteBdTree(const std::filesystem::path& root, BdTree& tree);
// An ISO 9660/Joliet/UDF image of everything below `folder`, written by our image writer.
void WriteImageOf(const std::filesystem::path& folder, const std::filesystem::path& image);

} // namespace pelvor::testing
