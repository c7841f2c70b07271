/*
 * Splits, joins and compares path texts purely as text, without touching the disk. IsImagePath
 * decides the kind, PathDelimiterOf turns it into a delimiter, and NameStart uses that to find the
 * file name for the extract functions and ChangeFileExt. The kind is judged anew for each text, so
 * a piece cut from an image path may count as a host path by itself.
 */
#include "storage/path_text.h"

#include <algorithm>
#include <cctype>

namespace pelvor {

namespace {

char UpperAscii(char c) {
    // std::toupper is undefined for negative values, which a plain char above 0x7F can have.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Position just after the last delimiter of the text (0 when there is none).
std::size_t NameStart(std::string_view text) {
    const std::size_t last = text.rfind(PathDelimiterOf(text));
    return last == std::string_view::npos ? 0 : last + 1;
}

} // namespace

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return UpperAscii(a) == UpperAscii(b); });
}

bool IsAbsolutePathText(std::string_view text) {
    return text.starts_with(kHostPathDelimiter) || text.starts_with(kImagePathDelimiter) ||
           StartsWithNoCase(text, "iso<");
}

bool IsImagePath(std::string_view text) {
    // Tested first because an image reference usually holds "/" in its host path and would fail
    // the rule below.
    if (StartsWithNoCase(text, "iso<")) return true;
    return text.find(kImagePathDelimiter) != std::string_view::npos &&
           text.find(kHostPathDelimiter) == std::string_view::npos;
}

char PathDelimiterOf(std::string_view text) {
    return IsImagePath(text) ? kImagePathDelimiter : kHostPathDelimiter;
}

std::string ExtractFilePath(std::string_view text) {
    return std::string(text.substr(0, NameStart(text)));
}

std::string ExtractFileName(std::string_view text) {
    return std::string(text.substr(NameStart(text)));
}

std::string ExtractFileExt(std::string_view text) {
    const std::string_view name = text.substr(NameStart(text));
    // Searching only the name keeps dots of folders out: "a.b/c" has no extension. A name like
    // ".profile" is all extension.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ChangeFileExt(std::string_view text, std::string_view ext) {
    const std::size_t nameStart = NameStart(text);
    const std::size_t dot = text.substr(nameStart).rfind('.');
    // The dot was found relative to the name, so the name's start is added back: in "a.b/c.iso" 4
    // + 1 = 5 keeps "a.b/c".
    const std::size_t stemEnd = dot == std::string_view::npos ? text.size() : nameStart + dot;
    return std::string(text.substr(0, stemEnd)) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view text) {
    std::string result(text);
    // Empty text stays empty, as a delimiter alone would mean the root. A bare name such as
    // "VIDEO_TS" counts as a host path and gets "/".
    if (!result.empty() && result.back() != PathDelimiterOf(text))
        result.push_back(PathDelimiterOf(text));
    return result;
}

std::string ExcludeTrailingPathDelimiter(std::string_view text) {
    std::string result(text);
    // Takes off one delimiter at most; "/" alone becomes empty.
    if (!result.empty() && result.back() == PathDelimiterOf(text)) result.pop_back();
    return result;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    return IncludeTrailingPathDelimiter(folder) + std::string(name);
}

std::string RelativeToFolder(std::string_view base, std::string_view path) {
    // The trailing delimiter keeps the base "/data/a" from matching "/data/ab/x".
    const std::string folder = IncludeTrailingPathDelimiter(base);
    if (!folder.empty() && StartsWithNoCase(path, folder))
        return std::string(path.substr(folder.size()));
    return std::string(path);
}

std::filesystem::path ImagePathToHost(std::string_view imagePath) {
    // Names come from images and project files: "." and ".." never climb out of the target.
    std::filesystem::path host;
    std::size_t start = 0;
    // The last part ends at the text's size, which sets start to size + 1 and ends the loop.
    while (start <= imagePath.size()) {
        std::size_t end = imagePath.find(kImagePathDelimiter, start);
        if (end == std::string_view::npos) end = imagePath.size();
        const std::string_view part = imagePath.substr(start, end - start);
        // These parts are dropped, not resolved: "\A\..\B" gives "A/B". The empty part before a
        // leading delimiter goes the same way.
        if (!part.empty() && part != "." && part != "..") host /= std::string(part);
        start = end + 1;
    }
    return host;
}

std::string HostPathToImage(const std::filesystem::path& hostPath) {
    // generic_string() separates with "/", the character replaced below.
    std::string image = hostPath.generic_string();
    std::replace(image.begin(), image.end(), kHostPathDelimiter, kImagePathDelimiter);
    return image;
}

} // namespace pelvor
