// Where fonts live on this system: the fonts folder and the folders fontconfig lists, and
// fontconfig's order of preference for a family.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelvor {

// GetFontsFolder, then every folder of the current fontconfig configuration (the
// configuration file is taken from FONTCONFIG_FILE when set).
std::vector<std::filesystem::path> FontFolders();

struct TFontFolderMatch {
    std::string file;
    int index = 0;
};

// The fonts fontconfig would draw a family with, best first.
std::vector<TFontFolderMatch> FontconfigMatches(const std::string& family);

} // namespace pelvor
