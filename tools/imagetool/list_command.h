// pelvor-imagetool list [--no-digest] IMAGE: one line per folder and file of IMAGE (an image
// file, or the CUE sheet of a BIN/CUE image): the image path, a tab, the size, a tab and the
// MD5 of the content as the system reads it ("-" for folders, and for files with --no-digest,
// which lists the tree alone without reading any content).
#pragma once

#include <string>
#include <vector>

namespace pelvor {

// Answers the exit status: 0, 1 when the image or a file cannot be read, 2 for wrong arguments.
int RunList(const std::vector<std::string>& args);

} // namespace pelvor
