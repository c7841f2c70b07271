// Checks our reading of an IFO against libdvdread's reading of the same file.
#pragma once

#include <filesystem>

#include "dvd/ifo/ifo.h"

namespace pelvor::testing {

// Expects our model of IFO `title` (0: the manager) of the VIDEO_TS folder to hold the
// counts, times, attributes, addresses, VOBU maps and chains libdvdread reports for it.
void ExpectSameAsLibdvdread(TIfo& ours, const std::filesystem::path& videoTs, int title);

} // namespace pelvor::testing
