/*
 * Reads and builds two IFO tables in place, in their raw bytes. For a table that is read,
 * SetTableBase attaches the bytes and sets the size, and Fits tells whether the counts and offsets
 * stay inside the image. For a new one, the alloc methods size it from the counts and fill in
 * default entries.
 */
#include "dvd/ifo/title_search_tables.h"

#include <numeric>

namespace pelvor {

void TVMG_PTT_SRPT_Table::SetTableBase(std::uint8_t* Value, std::size_t Available) {
    TIfoPart::SetTableBase(Value, Available);
    if (Empty()) {
        SetTableSizeField(0);
        return;
    }
    // Offset of the last byte, not a length: 3 titles give 43. A larger stored end is cut to this;
    // a smaller one is kept.
    const std::uint32_t parsedEnd = 12 * std::uint32_t{NumberOfTitles()} + 7;
    if (EndAddress() > parsedEnd) SetEndAddress(parsedEnd);
    SetTableSizeField(AlignToSectors(std::uint64_t{EndAddress()} + 1));
}

void TVMG_PTT_SRPT_Table::Allocfor(std::uint16_t N) {
    AllocTable(12 * std::size_t{N} + 8);
    SetNumberOfTitles(N);
    SetEndAddress(TableSize() - 1);
    for (int i = 0; i < N; ++i) {
        SetNumberOfAngles(i, 1);
        SetNumberOfChapters(i, 1);
        SetVideoTitleSetNumber(i, static_cast<std::uint8_t>(i + 1));
        SetTitleNumberWithinVTS(i, 1);
    }
}

void TVTS_PTT_SRPT_Table::SetTableBase(std::uint8_t* Value, std::size_t Available) {
    TIfoPart::SetTableBase(Value, Available);
    // Widened before adding 1, since an end of 0xFFFFFFFF would wrap to 0 in 32 bits.
    SetTableSizeField(Empty() ? 0 : AlignToSectors(std::uint64_t{EndAddress()} + 1));
}

bool TVTS_PTT_SRPT_Table::Fits() const {
    if (Empty()) return true;
    // Must precede the loop, which reads the offset table that ends at Part(0).
    if (!InImage(0, std::uint64_t{EndAddress()} + 1) || !InImage(0, Part(0))) return false;
    for (int t = 0; t < NumberOfTitles(); ++t)
        if (GetOffsetToPTTForTitle(t) > EndAddress()) return false;
    return true;
}

std::size_t TVTS_PTT_SRPT_Table::NumberOfParts() const {
    const std::uint64_t end = std::uint64_t{EndAddress()} + 1;
    // The comparison keeps the unsigned subtraction from wrapping. With 2 titles and end address
    // 35, (36 - 16) / 4 gives 5 parts.
    return end > Part(0) ? (end - Part(0)) / 4 : 0;
}

void TVTS_PTT_SRPT_Table::AllocFor(std::span<const std::uint16_t> PartsPerTitle) {
    const std::size_t titles = PartsPerTitle.size();
    const std::size_t parts =
        std::accumulate(PartsPerTitle.begin(), PartsPerTitle.end(), std::size_t{0});
    AllocTable(4 * titles + 4 * parts + 8);
    SetEndAddress(TableSize() - 1);
    // Has to come before the loop, because Part() places entries by the title count. Parts {2, 3}
    // give offsets 16 and 24.
    SetNumberOfTitles(static_cast<std::uint16_t>(titles));
    int entry = 0;
    for (std::size_t t = 0; t < titles; ++t) {
        SetOffsetToPTTForTitle(static_cast<int>(t), static_cast<std::uint32_t>(Part(entry)));
        for (int k = 0; k < PartsPerTitle[t]; ++k, ++entry) {
            SetPGCN(entry, static_cast<std::uint16_t>(t + 1));
            SetPGN(entry, static_cast<std::uint16_t>(k + 1));
        }
    }
}

} // namespace pelvor
