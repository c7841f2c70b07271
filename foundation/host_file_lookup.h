// Finding host files of a disc whatever their letter case. Disc folders copied from other
// systems keep the case they were written in ("bdmv/stream/00001.M2TS", "video_ts/vts_01_1.vob"),
// while the database files, the IFOs and the path helpers name them in one spelling; every
// host file of a Blu-ray or DVD folder opened by a derived name is found through this one
// look-up.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// The host path of the existing file or folder that `path` names when each component is
// compared without regard to letter case; the exact spelling wins where it exists, and among
// several matches the first in code-point order. Empty when nothing matches.
std::string FindHostPathIgnoringCase(std::string_view path);

} // namespace pelvor
