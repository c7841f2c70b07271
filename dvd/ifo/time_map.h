// The time maps of a title set (VTS_TMAPTI): per program chain, the VOBU nearest to each
// multiple of a time unit.
#pragma once

#include <span>

#include "dvd/ifo/ifo_part.h"

namespace pelvor {

class TTime_Map : public TIfoPart {
public:
    using TIfoPart::TIfoPart;

    void SetTableBase(std::uint8_t* Value, std::size_t Available) override;
    bool Fits() const override;
    void AllocFor(std::span<const std::uint32_t> EntriesPerMap);

    std::uint16_t NumberOfProgramChains() const { return GetWords(0); }
    void SetNumberOfProgramChains(std::uint16_t v) { setWords(0, v); }
    std::uint32_t EndAddress() const { return GetDWords(4); }
    void SetEndAddress(std::uint32_t v) { setDWords(4, v); }
    std::uint32_t GetOffsetToVTS_TMAP(int PCIndex) const {
        return GetDWords(8 + 4 * std::size_t(PCIndex));
    }
    void SetOffsetToVTS_TMAP(int PCIndex, std::uint32_t v) {
        setDWords(8 + 4 * std::size_t(PCIndex), v);
    }
    std::uint8_t GetTimeUnit(int PCIndex) const { return GetBytes(GetOffsetToVTS_TMAP(PCIndex)); }
    void SetTimeUnit(int PCIndex, std::uint8_t v) { setBytes(GetOffsetToVTS_TMAP(PCIndex), v); }
    std::uint16_t GetNumberOfEntries(int PCIndex) const {
        return GetWords(std::size_t{GetOffsetToVTS_TMAP(PCIndex)} + 2);
    }
    void SetNumberOfEntries(int PCIndex, std::uint16_t v) {
        setWords(std::size_t{GetOffsetToVTS_TMAP(PCIndex)} + 2, v);
    }
    std::uint32_t GetSectorOffsetOfNearestVOBU(int PCIndex, int EntryIndex) const {
        return GetDWords(Entry(PCIndex, EntryIndex));
    }
    void SetSectorOffsetOfNearestVOBU(int PCIndex, int EntryIndex, std::uint32_t v) {
        setDWords(Entry(PCIndex, EntryIndex), v);
    }
    bool GetDiscontinuity(int PCIndex, int EntryIndex) const {
        return GetSectorOffsetOfNearestVOBU(PCIndex, EntryIndex) & 0x80000000u;
    }
    void SetDiscontinuity(int PCIndex, int EntryIndex, bool v);

    // The playback time (days) at a sector of the title VOB set; 0 past every entry.
    TDateTime TimeAtSector(std::uint32_t Sector) const;

private:
    // The bytes of the offset table and of every map, as the counts promise them.
    std::uint64_t ParsedSize() const;
    std::size_t Entry(int PCIndex, int EntryIndex) const {
        return std::size_t{GetOffsetToVTS_TMAP(PCIndex)} + 4 +
               4 * static_cast<std::size_t>(EntryIndex);
    }
};

} // namespace pelvor
