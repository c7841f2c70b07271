// A title set opened as one multimedia file: its files at their play positions, side by side
// within a position. The disc-title adapter builds multimedia files through this when its
// options hand it a title set.
#pragma once

#include <string>
#include <vector>

namespace pelvor {

class TFFmpegInputFileCluster;
class Tinput_titleset;

// Adds every file of the title set to `main` at its queue position. Each file gets `options`
// without the lines "Prototype" and "Tinput_titleset" and with "prototype" set to its name.
// Answers the sum of what the additions answered (0 without files).
int AddTitlesetFiles(const Tinput_titleset& titleset, TFFmpegInputFileCluster& main,
                     const std::vector<std::string>& options);

} // namespace pelvor
