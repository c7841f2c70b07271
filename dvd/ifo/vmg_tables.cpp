/*
 * Checks, addresses and builds video manager tables whose entries are reached through stored byte
 * offsets. Both Fits methods make sure that the list of offsets lies in the image before they
 * follow it to the entries.
 */
#include "dvd/ifo/vmg_tables.h"

#include <cstring>

namespace pelvor {

bool TVMG_PTL_MAIT_Table::Fits() const {
    if (Empty()) return true;
    if (!InImage(0, Country(NumberOfCountries()))) return false;
    const std::size_t rowBytes = 2 * (std::size_t{NumberOfTitleSets()} + 1);
    for (int c = 0; c < NumberOfCountries(); ++c)
        if (!InImage(GetOffsetToPTL_MAIT(c), 8 * rowBytes)) return false;
    return true;
}

std::size_t TVMG_PTL_MAIT_Table::Mask(int CountryIndex, int VTSIndex, int ParentalLevel) const {
    const std::size_t rowBytes = 2 * (std::size_t{NumberOfTitleSets()} + 1);
    // Level 8 is row 0. With 3 title sets a row takes 2 * (3 + 1) = 8 bytes, so level 6 of set 2
    // lies 2 * 8 + 2 * 2 = 20 bytes into the country's table.
    return GetOffsetToPTL_MAIT(CountryIndex) +
           static_cast<std::size_t>(8 - ParentalLevel) * rowBytes +
           2 * static_cast<std::size_t>(VTSIndex);
}

bool TVMG_VTS_ATRT_Table::Fits() const {
    if (Empty()) return true;
    if (!InImage(0, 8 + 4 * std::size_t{NumberOfTitleSets()})) return false;
    for (int v = 0; v < NumberOfTitleSets(); ++v)
        if (!InImage(GetOffsetToVTS_ATRT(v), 8 + AttributeCopySize)) return false;
    return true;
}

void TVMG_VTS_ATRT_Table::AllocFor(std::span<const TIfoPart* const> TitleSetIfos) {
    const std::size_t n = TitleSetIfos.size();
    AllocTable(780 * n + 8);
    SetEndAddress(TableSize() - 1);
    SetNumberOfTitleSets(static_cast<std::uint16_t>(n));
    for (std::size_t v = 0; v < n; ++v) {
        const int index = static_cast<int>(v);
        // An entry takes 8 + 768 = 776 bytes, and its offset 4 more, hence 780 per set. Two sets
        // put their entries at 16 and 792. The offset is written first because the setters below
        // find the entry through it.
        SetOffsetToVTS_ATRT(index, static_cast<std::uint32_t>(4 * n + 8 + 776 * v));
        SetVTS_ATRT_EndAdress(index, 775);
        const TIfoPart& ifo = *TitleSetIfos[v];
        SetVTS_CAT(index, ifo.GetDWords(0x22));
        std::uint8_t* copy = GetCopyOfVTSAttributes(index);
        if (const std::uint8_t* blocks = ifo.BytesAt(0x100, AttributeCopySize))
            std::memcpy(copy, blocks, AttributeCopySize);
    }
}

} // namespace pelvor
