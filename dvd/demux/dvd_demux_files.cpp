#include "dvd/demux/dvd_demux_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "foundation/host_file_lookup.h"
#include "media/avio_stream.h"

namespace pelvor {

namespace {

std::string UpperExtensionOf(std::string_view name) {
    std::string extension = std::filesystem::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return extension;
}

// The first of the names that exists, found in any letter case.
std::string FirstExisting(std::initializer_list<std::string> names) {
    for (const std::string& name : names)
        if (std::string found = FindHostPathIgnoringCase(name); !found.empty()) return found;
    return {};
}

} // namespace

std::string DvdDemuxPath(std::string_view name) {
    name = StripVevavuPrefix(name);
    if (name.starts_with("utf8:")) name.remove_prefix(5);
    return std::string(name);
}

std::string IfoPathOfName(std::string_view name) {
    const std::string extension = UpperExtensionOf(name);
    if (extension == ".IFO" || extension == ".BUP") return FirstExisting({std::string(name)});
    if (extension != ".VOB" || name.size() < 6) return {};
    const std::string path(name);
    if (name[name.size() - 6] == '_') {
        const std::string stem = path.substr(0, path.size() - 5);
        return FirstExisting({stem + "0.IFO", stem + "0.BUP"});
    }
    const std::string stem = path.substr(0, path.size() - 4);
    return FirstExisting({stem + ".IFO", stem + ".BUP"});
}

bool IsIsoName(std::string_view name) {
    return UpperExtensionOf(name) == ".ISO";
}

} // namespace pelvor
