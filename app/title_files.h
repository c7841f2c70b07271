// The files a DVD-Video or Blu-ray project's own structure names that it lacks: a title set's
// information file and its first title video file (VTS_nn_0.IFO, VTS_nn_1.VOB), a clip's
// information and stream files. A disc burned without them plays nothing of that title.
#pragma once

#include <string>
#include <vector>

namespace pelvor {

class TPelvorProject;

// Host paths of the missing files (in the project's folder where it has one on disk); none
// for a project of another mode or without an index to read.
std::vector<std::string> MissingTitleFiles(const TPelvorProject& Project);

// "path (reason)" of a missing file, as the skipped files and the burn name it.
std::string MissingTitleFileLine(const std::string& Path);

} // namespace pelvor
