// Synthetic VIDEO_TS folders for the layer-break tests: title-set IFOs with chosen cell and
// VOBU starts, and title VOBs that are sparse files, so a folder larger than one layer of a
// dual-layer disc costs no disc space.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pelvor::testing {

std::vector<std::uint8_t> Bytes(std::size_t size);

// A title set whose title cells and VOBUs start at the given sectors, with a time map of
// one entry per `timeStep` sectors at one second each.
std::vector<std::uint8_t> TitleSet(const std::vector<std::uint32_t>& cells,
                                   const std::vector<std::uint32_t>& vobus,
                                   std::uint32_t timeStep = 100);

struct SparseDvdFolder {
    std::vector<std::uint32_t> cells; // title cell starts, sectors within the title VOBs
    std::vector<std::uint32_t> vobus; // VOBU starts, sectors within the title VOBs
};

// Fills `folder` with VIDEO_TS.IFO/BUP, VTS_01_0.IFO/BUP and five sparse 1-GiB title VOBs:
// more than one layer of a dual-layer disc.
SparseDvdFolder MakeDualLayerVideoTs(const std::filesystem::path& folder);

} // namespace pelvor::testing
