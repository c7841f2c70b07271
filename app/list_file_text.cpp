#include "app/list_file_text.h"

#include <fstream>
#include <iterator>

#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// Splits at CR LF, CR or LF; a final line break ends the last line without adding another.
template <typename Text> std::vector<Text> SplitLines(const Text& text) {
    std::vector<Text> lines;
    Text line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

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
    text = TListFileText();
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (file.bad()) return false;

    const bool utf16le = bytes.rfind("\xFF\xFE", 0) == 0;
    const bool utf16be = bytes.rfind("\xFE\xFF", 0) == 0;
    if (utf16le || utf16be) {
        const bool oddTail = bytes.size() % 2 != 0;
        const std::vector<std::u16string> lines = SplitLines(Utf16Units(bytes.substr(2), utf16be));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = Utf16ToUtf8(lines[i]);
            const bool valid = Utf8ToUtf16(line) == lines[i] && !(oddTail && i + 1 == lines.size());
            Keep(text, std::move(line), valid);
        }
        return true;
    }
    const std::size_t start = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (std::string& line : SplitLines(bytes.substr(start))) {
        const bool valid = Utf16ToUtf8(Utf8ToUtf16(line)) == line;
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
