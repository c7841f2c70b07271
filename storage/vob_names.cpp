/*
 * Builds and recognises DVD-Video file names by their fixed character positions. Both checks first
 * strip any directory part and test the length before indexing into the name.
 */
#include "storage/vob_names.h"

#include <algorithm>
#include <cctype>

#include "foundation/format.h"
#include "foundation/text_helpers.h"
#include "storage/path_text.h"

namespace pelvor {

namespace {

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    // Takes unsigned char because std::toupper is undefined for negative values other than EOF.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

} // namespace

// Title set 0 ignores Menu. Otherwise the set number is padded to two digits: set 3 without Menu
// gives VTS_03_1.VOB.
std::string VobFileName(int TitleSet, bool Menu) {
    if (TitleSet == 0) return "VIDEO_TS.VOB";
    return Format("VTS_%.2d_%d.VOB", TitleSet, Menu ? 0 : 1);
}

// The match is case-sensitive, unlike ParseVobFileName, which converts to upper case first.
bool IsDvdVideoFileName(std::string_view Path) {
    const std::string name = ExtractFileName(Path);
    if (name.size() < 12 || name[8] != '.') return false;
    const bool videoTs = name.substr(0, 8) == "VIDEO_TS";
    const bool titleSet = name.substr(0, 4) == "VTS_" && IsAsciiDigit(name[4]) &&
                          IsAsciiDigit(name[5]) && name[6] == '_' && IsAsciiDigit(name[7]);
    const std::string_view ext = std::string_view(name).substr(9, 3);
    return (videoTs || titleSet) && (ext == "VOB" || ext == "IFO" || ext == "BUP");
}

// Use TitleSet and Part only when the result is true: a name starting VTS_00_1 stores 0 and 1,
// then fails the range test.
bool ParseVobFileName(std::string_view Name, int& TitleSet, int& Part) {
    const std::string name = UpperCase(ExtractFileName(Name));
    if (name.size() != 12) return false;
    if (name.starts_with("VIDEO_TS")) {
        TitleSet = 0;
        Part = 0;
        return true;
    }
    // Digits are required: "VTS_0A_1" must not pass as title set 17.
    if (!name.starts_with("VTS_") || name[6] != '_' || !IsAsciiDigit(name[4]) ||
        !IsAsciiDigit(name[5]) || !IsAsciiDigit(name[7]))
        return false;
    TitleSet = (name[4] - '0') * 10 + (name[5] - '0');
    Part = name[7] - '0';
    return TitleSet >= 1 && TitleSet <= 99 && Part >= 0 && Part <= 9;
}

} // namespace pelvor
