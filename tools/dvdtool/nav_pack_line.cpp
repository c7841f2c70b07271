/*
 * Turns a loaded NAV pack into plain fields and those fields into one line of text, kept apart so
 * that fields from another source print alike.
 */
#include "nav_pack_line.h"

#include <cstdio>

#include "foundation/byte_order.h"

namespace pelvor {

std::string FormatNavPackLine(const TNavPackLineFields& f) {
    // Ten decimal fields of up to 10 digits and two 8-digit hex words add at most 116 characters
    // to the fixed text.
    char line[256];
    std::snprintf(line, sizeof line,
                  "sector %u lbn %u scr %u ptm %u-%u eltm %u vob %u cell %u vobu_ea %u next "
                  "0x%08x prev 0x%08x buttons %u",
                  f.sector, f.lbn, f.scr, f.startPtm, f.endPtm, f.elapsedFrames, f.vobId, f.cellId,
                  f.vobuEnd, f.nextVobu, f.previousVobu, f.buttons);
    return line;
}

// Sector is the caller's position, while lbn comes from the pack itself. The values are matched to
// the struct by order alone.
TNavPackLineFields NavPackLineFields(std::uint32_t Sector, TMPEG2_Nav_Pack& Pack) {
    // The next VOBU closes the forward search words, the previous one opens the backward ones.
    return {Sector,
            Pack.Lba(),
            Pack.SCR(),
            Pack.Vobu_Start_Presentation_time(),
            Pack.Vobu_End_Presentation_time(),
            Pack.Cell_elapsed_time(),
            Pack.vobu_vob_id(),
            Pack.vobu_cell_id(),
            Pack.vobu_end_address(),
            LoadBE32(&Pack.sri_nvwv_ptr()[80]),
            LoadBE32(&Pack.sri_pv_ptr()[0]),
            Pack.number_of_buttons()};
}

} // namespace pelvor
