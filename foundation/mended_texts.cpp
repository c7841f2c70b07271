#include "foundation/mended_texts.h"

#include <string_view>
#include <utility>

namespace pelvor {
namespace {

// Catalogue key (as the code passes it to localise_string), and what the reader sees.
constexpr std::pair<std::string_view, std::string_view> kMendedTexts[] = {
    {"Some files has been skipped while importing", "Some files were skipped while importing"},
    {"Some audio/video files has been detected on your project...",
     "Some audio or video files were found in your project."},
    {"You project is empty, burn can't start", "Your project is empty: there is nothing to burn."},
    {"ZEL server can be reached...", "The ZEL server cannot be reached."},
    {"Check your internet connexion or firewall settings.",
     "Check your internet connection or firewall settings."},
    {"Exception in CUE decoder : %s", "The CUE sheet cannot be read: %s"},
    {"<P align=\"center\">Original ISO structure has been modified....<BR>",
     "<P align=\"center\">The original ISO structure has been modified.<BR>"},
    // Unit words of byte counts, as the desktop writes them.
    {"b.", "B"},
    {"Kb.", "KB"},
    {"Mb.", "MB"},
    {"Gb.", "GB"},
    {"Tb.", "TB"},
};

} // namespace

std::string Mended(std::string text) {
    for (const auto& [key, mended] : kMendedTexts)
        if (text == key) return std::string(mended);
    return text;
}

} // namespace pelvor
