// A cell address table (C_ADT): where each cell of a VOB set starts and ends.
#pragma once

#include "dvd/ifo/ifo_part.h"

namespace pelvor {

// Reads and writes a cell address table in place: an 8-byte header followed by 12-byte entries,
// numbered from 0. The entry count is not stored; it follows from the end address, the offset of
// the table's last byte. Accessors take an index without checking it against that count, so
// callers must keep it in range.
class TCell_Address_Table : public TIfoPart {
public:
    using TIfoPart::TIfoPart;

    void SetTableBase(std::uint8_t* Value, std::size_t Available) override;
    // An end address below 7 would cut into the 8-byte header, so it is refused; otherwise every
    // byte up to and including the end address must lie in the image.
    bool Fits() const override {
        return Empty() || (EndAddress() >= 7 && InImage(0, std::uint64_t{EndAddress()} + 1));
    }
    void AllocFor(std::uint32_t NCells);

    std::uint16_t NumberOfVOBs() const { return GetWords(0); }
    void SetNumberOfVOBs(std::uint16_t v) { setWords(0, v); }
    std::uint32_t EndAddress() const { return GetDWords(4); }
    void SetEndAddress(std::uint32_t v) { setDWords(4, v); }
    // Entries in the table; 0 for an end address that holds no entry.
    std::uint32_t NumberOfCells() const { return EndAddress() >= 7 ? (EndAddress() - 7) / 12 : 0; }
    // Changes only the end address, not the memory held: 2 cells give 2 * 12 + 7 = 31, which
    // NumberOfCells turns back into 2.
    void SetNumberOfCells(std::uint32_t v) { SetEndAddress(v * 12 + 7); }

    std::uint16_t GetVOBIdn(int VobIndex) const { return GetWords(Entry(VobIndex)); }
    void SetVOBIdn(int VobIndex, std::uint16_t v) { setWords(Entry(VobIndex), v); }
    std::uint8_t GetCellIdn(int VobIndex) const { return GetBytes(Entry(VobIndex) + 2); }
    void SetCellIdn(int VobIndex, std::uint8_t v) { setBytes(Entry(VobIndex) + 2, v); }
    std::uint32_t GetStartingSectorWithinVOB(int VobIndex) const {
        return GetDWords(Entry(VobIndex) + 4);
    }
    void SetStartingSectorWithinVOB(int VobIndex, std::uint32_t v) {
        setDWords(Entry(VobIndex) + 4, v);
    }
    std::uint32_t GetEndingSectorWithinVOB(int VobIndex) const {
        return GetDWords(Entry(VobIndex) + 8);
    }
    void SetEndingSectorWithinVOB(int VobIndex, std::uint32_t v) {
        setDWords(Entry(VobIndex) + 8, v);
    }

private:
    static std::size_t Entry(int Index) { return 8 + 12 * static_cast<std::size_t>(Index); }
};

} // namespace pelvor
