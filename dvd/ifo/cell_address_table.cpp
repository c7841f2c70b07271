/*
 * Sizes a cell address table from the end address in its own data, and allocates new ones for a
 * given cell count.
 */
#include "dvd/ifo/cell_address_table.h"

namespace pelvor {

void TCell_Address_Table::SetTableBase(std::uint8_t* Value, std::size_t Available) {
    TIfoPart::SetTableBase(Value, Available);
    // Computed in 64 bits, so adding 1 to the largest end address cannot wrap to 0.
    SetTableSizeField(Empty() ? 0 : AlignToSectors(std::uint64_t{EndAddress()} + 1));
}

void TCell_Address_Table::AllocFor(std::uint32_t NCells) {
    AllocTable(12 * std::size_t{NCells} + 8);
    SetEndAddress(TableSize() - 1);
}

} // namespace pelvor
