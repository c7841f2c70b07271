// One file line of a project list: the source, a TAB and the target folder ("\"-framed),
// optionally a TAB and the target name, optionally "|" and the chosen audio stream.
// Header lines start with ";".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelvor {

struct TListLine {
    std::string Source{};
    std::string Folder{};
    std::string Name{};
    std::int32_t StreamIndex = -1;
};

enum class TListLineKind : std::uint8_t { NotFileLine, FileLine, BadStreamIndex };

// Reads a line: empty, blank and ";" lines are not file lines; a "|" part that is not a
// decimal number gives BadStreamIndex (the other fields are still filled). For an image
// reference without a folder or name of its own, the path inside the image gives them.
TListLineKind ParseListLine(std::string_view Line, TListLine& Out);
// The line of a file: the name only when not empty, the stream only when above 0.
std::string BuildListLine(const TListLine& Line);
// The line of a folder without files: no source, a TAB and the "\"-framed target folder.
std::string FolderListLine(const std::string& TargetFolder);
// A folder line read back: a target folder and no source.
inline bool IsFolderListLine(const TListLine& Line) {
    return Line.Source.empty() && !Line.Folder.empty() && Line.Name.empty();
}
// False for texts a list line cannot carry: "|", TAB, CR, LF or invalid UTF-8.
bool IsListSafeText(std::string_view Text);
// The value of a setting line of a project's own (`Key` such as ";replacesdiscfile=", compared
// without regard to case); none for any other line.
std::optional<std::string> SettingLineValue(std::string_view Line, std::string_view Key);

} // namespace pelvor
