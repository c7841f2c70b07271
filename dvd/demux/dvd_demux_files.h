// Which files the DVD title demuxer reads for a name it is given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelvor {

// The name with its "vevavu:" and then "utf8:" prefixes removed.
std::string DvdDemuxPath(std::string_view name);
// The information file a name stands for, existing or not: an IFO or BUP itself; for a title
// VOB (VTS_nn_m.VOB) its set's VTS_nn_0.IFO; for a menu or manager VOB the IFO of the same
// name. Nothing for any other name.
struct TNamedIfo {
    std::filesystem::path folder;
    std::string name;
};
std::optional<TNamedIfo> IfoOfName(std::string_view name);
// Whether a name's extension is ".ISO" in any letter case.
bool IsIsoName(std::string_view name);

} // namespace pelvor
