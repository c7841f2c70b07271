// The files a DVD-Video or Blu-ray project's own index names, which a player reads: the DVD's
// information files and every video file of a title set with titles (VTS_nn_1.VOB at least),
// the Blu-ray's index, movie objects and playlists and each played clip's information and
// stream files. A disc burned without one of them, with one of its database files damaged as
// its backup is (an IFO, index, movie objects, playlist, clip information), or with a video
// file cut short of the sectors its IFO names, plays nothing (or too little) of that title;
// any other file below VIDEO_TS or BDMV (a backup, a stray file) is the user's to leave out.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace pelvor {

class TPelvorProject;
class TManagerFileEntry;

struct TTitleFiles {
    // Host paths of the named files the project lacks (in the project's folder where it has
    // one on disk).
    std::vector<std::string> Lacking;
    // The named files the project holds.
    std::set<const TManagerFileEntry*> Held;
    // Host paths of the index's own files that the project holds but that no copy of reads
    // (the file and its backup both damaged): the disc's index cannot be read.
    std::vector<std::string> Damaged;
    // Host paths of video files that end before the sectors the information file names.
    std::vector<std::string> Cut;

    bool WouldNotPlay() const { return !Lacking.empty() || !Damaged.empty() || !Cut.empty(); }
};

// None for a project of another mode or without an index to read.
TTitleFiles NamedTitleFiles(const TPelvorProject& Project);

// "path (reason)" of a missing file, as the skipped files and the burn name it.
std::string MissingTitleFileLine(const std::string& Path);
// "path (reason)" of a damaged one.
std::string DamagedTitleFileLine(const std::string& Path);
// "path (reason)" of a video file cut short.
std::string CutTitleFileLine(const std::string& Path);
// Every line of the files that keep the disc from playing, missing first.
std::vector<std::string> TitleFileLines(const TTitleFiles& Files);

} // namespace pelvor
