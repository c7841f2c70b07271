/*
 * Turns a given name into a plain path and works out from its spelling alone, without touching the
 * disc, which information file it belongs to.
 */
#include "dvd/demux/dvd_demux_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "media/avio_stream.h"

namespace pelvor {

namespace {

std::string UpperExtensionOf(std::string_view name) {
    std::string extension = std::filesystem::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return extension;
}

} // namespace

std::string DvdDemuxPath(std::string_view name) {
    name = StripVevavuPrefix(name);
    if (name.starts_with("utf8:")) name.remove_prefix(5);
    return std::string(name);
}

std::optional<TNamedIfo> IfoOfName(std::string_view name) {
    std::filesystem::path path(name);
    // A bare file name gets "." as its folder, so the folder answered is not empty.
    if (!path.has_parent_path()) path = "." / path;
    const std::string file = path.filename().string();
    const std::string extension = UpperExtensionOf(file);
    if (extension == ".IFO" || extension == ".BUP") return TNamedIfo{path.parent_path(), file};
    if (extension != ".VOB" || file.size() < 6) return std::nullopt;
    // VTS_01_1.VOB has '_' sixth from its end and gives VTS_01_0.IFO; VIDEO_TS.VOB has 'T' there
    // and gives VIDEO_TS.IFO. The length test above keeps this index in range.
    const bool title_vob = file[file.size() - 6] == '_';
    const std::string ifo = title_vob ? file.substr(0, file.size() - 5) + "0.IFO"
                                      : file.substr(0, file.size() - 4) + ".IFO";
    return TNamedIfo{path.parent_path(), ifo};
}

bool IsIsoName(std::string_view name) {
    return UpperExtensionOf(name) == ".ISO";
}

} // namespace pelvor
