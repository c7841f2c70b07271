/*
 * Turns the bytes of a list file into UTF-8 lines and lines back into bytes. The reader loads the
 * whole file, picks the encoding from its first bytes, splits the text and sorts each line into
 * the good or the bad ones, so one damaged line does not cost the rest. The writer produces a form
 * the reader takes back unchanged, as long as the lines hold valid UTF-8 and no line breaks.
 */
#include "app/list_file_text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// Splits at CR LF, CR or LF; a final line break ends the last line without adding another.
// A line is taken whole at its break, as a project file holds tens of thousands of them.
template <typename Char>
std::vector<std::basic_string<Char>> SplitLines(std::basic_string_view<Char> text) {
    // The closing 0 is needed: find_first_of takes the array as a null-terminated string and would
    // run past its end without it.
    static constexpr Char kBreaks[] = {'\r', '\n', 0};
    std::vector<std::basic_string<Char>> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further break the search gives npos; the minimum makes the line end with the
        // text, and the next start ends the loop.
        const std::size_t end = std::min(text.find_first_of(kBreaks, start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // CR LF counts as one break, so "a", CR LF, CR LF, "b" gives three lines: "a", an empty
        // one and "b".
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;
    }
    return lines;
}

// Bytes 41 00 give 0x0041 in little endian. An odd last byte is dropped; the caller marks its line
// as bad.
std::u16string Utf16Units(const std::string& bytes, bool bigEndian) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return units;
}

void Keep(TListFileText& text, std::string line, bool valid) {
    (valid ? text.Lines : text.BadLines).push_back(std::move(line));
}

} // namespace

bool ReadListFileText(const std::string& path, TListFileText& text) {
    // Emptied first, so a false return leaves no lines of an earlier file.
    text = TListFileText();
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    // Read in large blocks straight into the text, its room taken once: a project file may be
    // megabytes.
    std::string bytes;
    std::error_code unknownSize;
    if (const auto size = std::filesystem::file_size(path, unknownSize); !unknownSize)
        bytes.reserve(static_cast<std::size_t>(size));
    std::vector<char> block(1 << 16);
    // The last block is usually short: read then fails although gcount is above zero, and its
    // bytes must still be added.
    while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0)
        bytes.append(block.data(), static_cast<std::size_t>(file.gcount()));
    // Reaching the end also sets the fail state; only bad() tells a real read error from it.
    if (file.bad()) return false;

    const bool utf16le = bytes.rfind("\xFF\xFE", 0) == 0;
    const bool utf16be = bytes.rfind("\xFE\xFF", 0) == 0;
    if (utf16le || utf16be) {
        const bool oddTail = bytes.size() % 2 != 0;
        const std::u16string units = Utf16Units(bytes.substr(2), utf16be);
        const std::vector<std::u16string> lines = SplitLines(std::u16string_view(units));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = Utf16ToUtf8(lines[i]);
            // An unpaired surrogate does not survive the way to UTF-8 and back, which shows the
            // line as invalid. Half a unit at the end of the file spoils only the last line.
            const bool valid = Utf8ToUtf16(line) == lines[i] && !(oddTail && i + 1 == lines.size());
            Keep(text, std::move(line), valid);
        }
        return true;
    }
    const std::size_t start = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (std::string& line : SplitLines(std::string_view(bytes).substr(start))) {
        // Judged before the call, since the line is moved away in it.
        const bool valid = IsValidUtf8(line);
        Keep(text, std::move(line), valid);
    }
    return true;
}

std::string ListFileBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

} // namespace pelvor
