// The one-line text of a NAV pack that `pelvor-dvdtool nav` prints; the tests print the
// same fields from an independent reader and compare the lines.
#pragma once

#include <cstdint>
#include <string>

#include "dvd/mux/nav_pack.h"

namespace pelvor {

struct TNavPackLineFields {
    std::uint32_t sector, lbn, scr, startPtm, endPtm, elapsedFrames;
    unsigned vobId, cellId;
    std::uint32_t vobuEnd, nextVobu, previousVobu;
    unsigned buttons;
};

std::string FormatNavPackLine(const TNavPackLineFields& f);
TNavPackLineFields NavPackLineFields(std::uint32_t Sector, TMPEG2_Nav_Pack& Pack);

} // namespace pelvor
