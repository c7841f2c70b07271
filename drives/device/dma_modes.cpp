/*
 * Supplies a fixed table of DMA modes and a timing-record object that has no records to offer,
 * each through an accessor to one static instance.
 */
#include "drives/device/dma_modes.h"

#include <array>

namespace pelvor {
namespace {

// The first number rises from row to row after the leading FFFFFFFFh entry. The size is written
// out, so it has to change with the number of rows.
const std::array<DMA_entry, 17> kDmaModes{{
    {0xFFFFFFFF, 0, false, "DMA is not available on this bus type"},
    {0, 0, false, "Unspecified Mode"},
    {0x10, 0x18, false, "PIO Mode"},
    {0x1F, 0x20, false, "DMA Mode"},
    {0x20, 0x28, true, "DMA Mode 0"},
    {0x40, 0x50, true, "DMA Mode 1"},
    {0x80, 0xB0, true, "DMA Mode 2"},
    {0x100, 0x110, true, "Multiword DMA Mode 0"},
    {0x200, 0x210, true, "Multiword DMA Mode 1"},
    {0x400, 0x410, true, "Multiword DMA Mode 2"},
    {0x800, 0x810, true, "Ultra DMA mode 0"},
    {0x1000, 0x1010, true, "Ultra DMA mode 1"},
    {0x2000, 0x2010, true, "Ultra DMA mode 2 (ATA33)"},
    {0x4000, 0x4010, true, "Ultra DMA mode 3 (ATA50)"},
    {0x8000, 0x8010, true, "Ultra DMA mode 4 (ATA66)"},
    {0x10000, 0x10010, true, "Ultra DMA mode 5 (ATA100)"},
    {0x100000, 0x100010, true, "Ultra DMA mode 6 (ATA133)"},
}};

// Linux keeps no IDE timing records a program can read or set.
class NoDmaTimingRecords final : public IDmaTimingRecords {
public:
    // An empty optional means "not known" and stays distinct from 0, which has a table row of its
    // own.
    std::optional<std::uint32_t> CurrentTimingMode(std::uint8_t, std::uint8_t) override {
        return std::nullopt;
    }
    bool SetTimingMode(std::uint8_t, std::uint8_t, std::uint32_t) override { return false; }
    std::optional<std::uint32_t> BestTimingMode(const std::string&) override {
        return std::nullopt;
    }
    // Drops the value, so BestTimingMode still returns nothing afterwards.
    void SetBestTimingMode(const std::string&, std::uint32_t) override {}
};

} // namespace

// A view of the static table, not a copy.
std::span<const DMA_entry> DmaModeTable() {
    return kDmaModes;
}

IDmaTimingRecords& SystemDmaTimingRecords() {
    static NoDmaTimingRecords records;
    return records;
}

} // namespace pelvor
