/*
 * Builds and parses the text names that stand for disc titles. MakePrototypeName joins prefix,
 * source path, display text and index, and the parsers each search the whole name again for the
 * markers they need. No state is kept between calls, and malformed text yields an empty string or
 * -1 instead of an exception.
 */
#include "dvd/adapter/prototype_names.h"

#include <charconv>

#include "foundation/path_names.h"

namespace pelvor {
namespace {

// Every kind except lfkHdStructure gets the DVD prefix, so PrototypeSorterPath turns plain names
// away before asking.
std::string_view PrefixOf(ELoadedFilesKind kind) {
    return kind == lfkHdStructure ? kHdPrototypePrefix : kDvdPrototypePrefix;
}

// The text after the first `marker`, or none.
bool TextAfter(std::string_view name, std::string_view marker, std::string_view& rest) {
    const auto at = name.find(marker);
    if (at == std::string_view::npos) return false;
    rest = name.substr(at + marker.size());
    return true;
}

} // namespace

ELoadedFilesKind PrototypeKindOf(std::string_view name) {
    if (name.starts_with(kHdPrototypePrefix)) return lfkHdStructure;
    if (name.starts_with(kDvdPrototypePrefix)) return lfkDvd;
    return lfkFiles;
}

std::string PrototypeSorterPath(std::string_view name) {
    const ELoadedFilesKind kind = PrototypeKindOf(name);
    if (kind == lfkFiles) return {};
    const auto marker = name.find(kPrototypeDisplayMarker);
    if (marker == std::string_view::npos) return {};
    // With "[ZEL-DVD]:\\/a[ZEL-DisplayName]=Main" the prefix ends at 12 and the marker starts at
    // 14, which leaves "/a".
    const std::size_t start = PrefixOf(kind).size();
    // A marker inside the prefix cannot be: the prefixes hold no "=".
    return std::string(name.substr(start, marker - start));
}

std::string PrototypeDisplayName(std::string_view name) {
    if (PrototypeKindOf(name) == lfkFiles) {
        return FileNamePart(name);
    }
    std::string_view display;
    if (!TextAfter(name, kPrototypeDisplayMarker, display)) return {};
    // The index marker counts from the start of the name, as the source path may not hold it.
    const auto index_marker = name.find(kPrototypeIndexMarker);
    // The view still points into the buffer of `name`, so the pointer difference is an offset
    // comparable with index_marker.
    const auto display_start = static_cast<std::size_t>(display.data() - name.data());
    if (index_marker == std::string_view::npos || index_marker < display_start)
        return std::string(display);
    return std::string(name.substr(display_start, index_marker - display_start));
}

int PrototypePlaylistIndex(std::string_view name) {
    std::string_view text;
    if (!TextAfter(name, kPrototypeIndexMarker, text) || text.empty()) return -1;
    int index = -1;
    // The number must fill the whole rest of the name: "2" gives 2, while "2x", " 2", "-2" and a
    // value too large for int all give -1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (error != std::errc() || end != text.data() + text.size() || index < 0) return -1;
    return index;
}

std::string MakePrototypeName(ELoadedFilesKind kind, std::string_view source_path,
                              std::string_view display_text, std::size_t index) {
    std::string name(PrefixOf(kind));
    name.append(source_path)
        .append(kPrototypeDisplayMarker)
        .append(display_text)
        .append(kPrototypeIndexMarker)
        .append(std::to_string(index));
    return name;
}

} // namespace pelvor
