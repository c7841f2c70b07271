// Checks our reading of an IFO against libdvdread's reading of the same file.
#pragma once

#include <filesystem>

#include "dvd/ifo/ifo.h"

struct dvd_reader_s;

namespace pelvor::testing {

// libdvdread's reader of a disc folder or image. Its warnings and its note that a folder has no
// device (such as the banner about the missing decryption library, printed at every open) stay
// out of the test output, so that a failing test's lines are not buried; its other errors
// still show. Closed with DVDClose.
dvd_reader_s* OpenDvdQuietly(const std::filesystem::path& disc);

// Expects our model of IFO `title` (0: the manager) of the VIDEO_TS folder to hold the
// counts, times, attributes, addresses, VOBU maps and chains libdvdread reports for it.
void ExpectSameAsLibdvdread(TIfo& ours, const std::filesystem::path& videoTs, int title);

} // namespace pelvor::testing
