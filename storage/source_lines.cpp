/*
 * Takes apart text lines that name sources and computes backslash paths for the image.
 * ParseSourceLine splits a line into its tab-separated fields, and SplitIsoSourcePath recognises a
 * source inside an image. ComposeDestinationPath fits a destination into the source's folder
 * levels and ends in ToMediaRootPath, which drops a drive.
 */
#include "storage/source_lines.h"

#include <algorithm>

#include "storage/path_text.h"

namespace pelvor {
namespace {

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Image-path form of a host or Windows path text: "/" read as "\\".
std::string BackslashForm(std::string_view text) {
    std::string result(text);
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
}

} // namespace

bool ParseSourceLine(std::string& line, std::string& destination, std::string& newName) {
    destination.clear();
    newName.clear();
    line = Trim(line);
    // Text from the first | on is dropped. Without one, find answers npos and substr keeps the
    // whole line.
    line = Trim(std::string_view(line).substr(0, line.find('|')));
    if (line.empty()) return false;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) return true;
    const std::string rest = line.substr(tab + 1);
    line = Trim(std::string_view(line).substr(0, tab));
    const std::size_t second = rest.find('\t');
    destination = Trim(std::string_view(rest).substr(0, second));
    if (second != std::string::npos) newName = Trim(std::string_view(rest).substr(second + 1));
    return true;
}

bool SplitIsoSourcePath(std::string_view text, std::string& image, std::string& inner) {
    if (!StartsWithNoCase(text, "iso<")) return false;
    const std::size_t close = text.find('>', 4);
    // iso<> has its > at index 4 and is refused, since the image name would be empty.
    if (close == std::string_view::npos || close < 5) return false;
    image = Trim(text.substr(4, close - 4));
    inner = Trim(text.substr(close + 1));
    return true;
}

std::string ToMediaRootPath(std::string_view path) {
    // Texts of at most two characters, such as C:, give an empty path; this also keeps the index 1
    // below valid.
    if (path.size() <= 2) return {};
    std::string text = BackslashForm(path);
    if (text.rfind("\\\\", 0) == 0) return text.substr(1);
    if (text[1] == ':') return text.substr(2);
    if (text[0] == '\\') return text;
    return "\\" + text;
}

std::string ComposeDestinationPath(std::string_view src, std::string_view dst) {
    const std::string source = BackslashForm(src);
    std::string destination = BackslashForm(dst);
    if (destination.empty() || destination.back() != '\\') destination += '\\';
    const auto levels = std::count(destination.begin(), destination.end(), '\\');
    const auto sourceLevels = std::count(source.begin(), source.end(), '\\');
    std::string result = destination;
    if (levels < sourceLevels) {
        // From the end, the (levels + 1)-th delimiter of the source ends its kept part.
        std::size_t at = source.size();
        // For C:\a\b\c.txt and x\, levels is 1, so the second backslash from the end, at index 4,
        // is sought and result becomes C:\a\x\. The comparison above ensures that the source has
        // enough of them.
        for (long seen = 0; seen <= levels && at > 0;) {
            at = source.rfind('\\', at - 1);
            if (at == std::string::npos) break;
            ++seen;
            if (seen > levels) break;
        }
        if (at != std::string::npos) result = source.substr(0, at + 1) + destination;
    }
    return ToMediaRootPath(ExcludeTrailingPathDelimiter(ExtractFilePath(result)));
}

} // namespace pelvor
