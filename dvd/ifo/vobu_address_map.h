// A VOBU address map (VOBU_ADMAP): the first sector of every VOBU of a VOB set.
#pragma once

#include "dvd/ifo/ifo_part.h"

namespace pelvor {

class TVOBU_Address_Map : public TIfoPart {
public:
    using TIfoPart::TIfoPart;

    void SetTableBase(std::uint8_t* Value, std::size_t Available) override;
    bool Fits() const override { return Empty() || InImage(0, 4 + 4 * std::uint64_t{Count()}); }
    void AllocFor(std::uint32_t NumberOfvobu);

    std::uint32_t EndAddress() const { return GetDWords(0); }
    void SetEndAddress(std::uint32_t v) { setDWords(0, v); }
    // Entries in the map; 0 without an image or for an end address that holds none.
    std::uint32_t Count() const;
    std::uint32_t GetVOBUStartingSectorWithinVob(int Index) const {
        return GetDWords(Entry(Index));
    }
    void SetVOBUStartingSectorWithinVob(int Index, std::uint32_t v) { setDWords(Entry(Index), v); }
    // The highest index whose VOBU starts at VobuSector, or -1.
    int IndexOf(std::uint32_t VobuSector) const;

private:
    static std::size_t Entry(int Index) { return 4 + 4 * static_cast<std::size_t>(Index); }
};

} // namespace pelvor
