// The text of list files: written as UTF-8 without a byte-order mark, CR LF after every
// line; read as UTF-8, or UTF-16 little or big endian after their byte-order marks, with
// lines ending in CR LF, CR or LF.
#pragma once

#include <string>
#include <vector>

namespace pelvor {

struct TListFileText {
    std::vector<std::string> Lines;
    // Lines that are not valid text in the file's encoding, as far as they could be read.
    std::vector<std::string> BadLines;
};

// False when the file cannot be read.
bool ReadListFileText(const std::string& Path, TListFileText& Text);
std::string ListFileBytes(const std::vector<std::string>& Lines);

} // namespace pelvor
