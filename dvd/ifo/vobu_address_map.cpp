/*
 * Sizes, counts and searches a VOBU address map, taking its length from the end address stored in
 * its first word.
 */
#include "dvd/ifo/vobu_address_map.h"

namespace pelvor {

void TVOBU_Address_Map::SetTableBase(std::uint8_t* Value, std::size_t Available) {
    TIfoPart::SetTableBase(Value, Available);
    SetTableSizeField(Empty() ? 0 : AlignToSectors(std::uint64_t{EndAddress()} + 1));
}

void TVOBU_Address_Map::AllocFor(std::uint32_t NumberOfvobu) {
    AllocTable(4 * std::size_t{NumberOfvobu} + 4);
    SetEndAddress(TableSize() - 1);
}

std::uint32_t TVOBU_Address_Map::Count() const {
    if (Empty()) return 0;
    // The end address is the offset of the last byte, and its own word is not an entry: 3 VOBUs
    // take 16 bytes, so 15 + 1 gives 4 words and a count of 3.
    const std::uint64_t words = (std::uint64_t{EndAddress()} + 1) >> 2;
    return words > 0 ? static_cast<std::uint32_t>(words - 1) : 0;
}

int TVOBU_Address_Map::IndexOf(std::uint32_t VobuSector) const {
    for (int i = static_cast<int>(Count()) - 1; i >= 0; --i)
        if (GetVOBUStartingSectorWithinVob(i) == VobuSector) return i;
    return -1;
}

} // namespace pelvor
