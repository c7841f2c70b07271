/*
 * Takes a list line apart and puts one together: source, folder and name parted by tabs, then a
 * bar and a stream index. Nothing is escaped, so a line reads back as written only if its texts
 * pass IsListSafeText. Folder and name may be left out, and for a file of an image they are then
 * filled in from its path there.
 */
#include "app/list_line.h"

#include <algorithm>
#include <charconv>

#include "foundation/unicode_text.h"
#include "storage/path_text.h"
#include "storage/source_lines.h"

namespace pelvor {
namespace {

// Tabs are kept, as a leading tab stands for an empty source.
std::string_view TrimListLineBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool ParseDecimal(std::string_view text, std::int32_t& value) {
    text = TrimListLineBlanks(text);
    // from_chars accepts a minus sign but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12x" fails, as does a number too large for 32 bits.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

TListLineKind ParseListLine(std::string_view line, TListLine& out) {
    out = TListLine();
    // The first test also ensures that the line has a front character to look at.
    if (TrimListLineBlanks(line).empty() || line.front() == ';') return TListLineKind::NotFileLine;

    bool goodIndex = true;
    if (const std::size_t bar = line.find('|'); bar != std::string_view::npos) {
        goodIndex = ParseDecimal(line.substr(bar + 1), out.StreamIndex);
        // Parsing "12x" has already stored 12 before it is refused, so the value is reset.
        if (!goodIndex) out.StreamIndex = -1;
        line = TrimListLineBlanks(line.substr(0, bar));
    }
    const std::size_t tab = line.find('\t');
    out.Source = std::string(line.substr(0, tab));
    if (tab != std::string_view::npos) {
        const std::string_view rest = line.substr(tab + 1);
        if (const std::size_t second = rest.find('\t'); second != std::string_view::npos) {
            out.Folder = std::string(rest.substr(0, second));
            // Further tabs stay in the name.
            out.Name = std::string(rest.substr(second + 1));
        } else if (!rest.empty() && rest.back() == '\\') {
            out.Folder = std::string(rest);
        } else {
            out.Name = std::string(rest);
        }
    }
    // A file of an image keeps a folder and a name given on its line (a moved or renamed
    // file); otherwise it lands where it lies in the image.
    std::string image, inner;
    if (SplitIsoSourcePath(out.Source, image, inner)) {
        if (out.Folder.empty()) out.Folder = IncludeTrailingPathDelimiter(ExtractFilePath(inner));
        if (out.Name.empty()) out.Name = ExtractFileName(inner);
    }
    // A bad index still leaves source, folder and name filled in for the caller.
    return goodIndex ? TListLineKind::FileLine : TListLineKind::BadStreamIndex;
}

// Without a name, the folder must end in a backslash, or ParseListLine takes it for the name. An
// index of zero or below is not written.
std::string BuildListLine(const TListLine& line) {
    std::string text = line.Source + '\t' + line.Folder;
    if (!line.Name.empty()) text += '\t' + line.Name;
    if (line.StreamIndex > 0) text += '|' + std::to_string(line.StreamIndex);
    return text;
}

// The line starts with the tab after its empty source, as in a tab followed by "docs\".
std::string FolderListLine(const std::string& targetFolder) {
    return BuildListLine({.Source = {}, .Folder = targetFolder});
}

bool IsListSafeText(std::string_view text) {
    // Invalid sequences would not survive the round trip through the UTF-16 of the stored
    // formats (they become U+FFFD).
    return text.find_first_of("|\t\r\n") == std::string_view::npos && IsValidUtf8(text);
}

// The key must include its separator: with "Name=" the line "NAME=Disc" gives "Disc". A line of
// the key alone gives an empty value, which is not the same as no match.
std::optional<std::string> SettingLineValue(std::string_view line, std::string_view key) {
    if (line.size() < key.size() || CompareIgnoringCase(line.substr(0, key.size()), key) != 0)
        return std::nullopt;
    return std::string(line.substr(key.size()));
}

} // namespace pelvor
