#include "dvd/ifo/time_map.h"

namespace pelvor {

std::uint64_t TTime_Map::ParsedSize() const {
    std::uint64_t size = 8 + 4 * std::uint64_t{NumberOfProgramChains()};
    for (int p = 0; p < NumberOfProgramChains(); ++p)
        size += 4 * std::uint64_t{GetNumberOfEntries(p)} + 4;
    return size;
}

void TTime_Map::SetTableBase(std::uint8_t* Value, std::size_t Available) {
    TIfoPart::SetTableBase(Value, Available);
    if (Empty()) {
        SetTableSizeField(0);
        return;
    }
    const std::uint64_t size = ParsedSize();
    if (EndAddress() >= size) SetEndAddress(static_cast<std::uint32_t>(size - 1));
    SetTableSizeField(AlignToSectors(size));
}

// Maps lie one after the other, so together they fit the image as each one does; maps
// that overlap to promise more entries than the image holds would make every walk over
// them quadratic.
bool TTime_Map::Fits() const {
    if (Empty()) return true;
    if (!InImage(0, ParsedSize())) return false;
    for (int p = 0; p < NumberOfProgramChains(); ++p)
        if (!InImage(GetOffsetToVTS_TMAP(p), 4 + 4 * std::uint64_t{GetNumberOfEntries(p)}))
            return false;
    return true;
}

void TTime_Map::AllocFor(std::span<const std::uint32_t> EntriesPerMap) {
    const std::size_t n = EntriesPerMap.size();
    std::size_t size = 8 + 4 * n;
    for (const std::uint32_t count : EntriesPerMap)
        size += 4 * std::size_t{count} + 4;
    AllocTable(size);
    SetNumberOfProgramChains(static_cast<std::uint16_t>(n));
    SetEndAddress(static_cast<std::uint32_t>(size - 1));
    std::uint32_t o = static_cast<std::uint32_t>(8 + 4 * n);
    for (std::size_t p = 0; p < n; ++p) {
        SetOffsetToVTS_TMAP(static_cast<int>(p), o);
        SetNumberOfEntries(static_cast<int>(p), static_cast<std::uint16_t>(EntriesPerMap[p]));
        o += 4 * EntriesPerMap[p] + 4;
    }
}

void TTime_Map::SetDiscontinuity(int PCIndex, int EntryIndex, bool v) {
    const std::uint32_t entry = GetSectorOffsetOfNearestVOBU(PCIndex, EntryIndex);
    SetSectorOffsetOfNearestVOBU(PCIndex, EntryIndex,
                                 v ? entry | 0x80000000u : entry & 0x7FFFFFFFu);
}

// Entry e of a map points at the VOBU playing at (e + 1) time units; before the first
// entry the VOB set starts at time 0, sector 0. Between two points the time is
// interpolated by sector.
TDateTime TTime_Map::TimeAtSector(std::uint32_t Sector) const {
    if (Empty()) return 0;
    for (int p = 0; p < NumberOfProgramChains(); ++p) {
        std::int64_t prev = 0;
        for (int e = 0; e < GetNumberOfEntries(p); ++e) {
            const std::int64_t s = static_cast<std::int32_t>(GetSectorOffsetOfNearestVOBU(p, e));
            if (s > Sector) {
                const double fraction = static_cast<double>(std::int64_t{Sector} - prev) /
                                        static_cast<double>(s - prev);
                return GetTimeUnit(p) * (e + fraction) / 86400.0;
            }
            prev = s;
        }
    }
    return 0;
}

} // namespace pelvor
