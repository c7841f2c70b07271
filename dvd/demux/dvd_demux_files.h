// Which files the DVD title demuxer reads for a name it is given.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// The name with its "vevavu:" and then "utf8:" prefixes removed.
std::string DvdDemuxPath(std::string_view name);
// The existing information file of an IFO, BUP or VOB name: the name itself for IFO and
// BUP; for a title VOB (VTS_nn_m.VOB) the set's VTS_nn_0.IFO, else its BUP; for a menu or
// manager VOB the IFO of the same name, else its BUP. Empty when there is none.
std::string IfoPathOfName(std::string_view name);
// Whether a name's extension is ".ISO" in any letter case.
bool IsIsoName(std::string_view name);

} // namespace pelvor
