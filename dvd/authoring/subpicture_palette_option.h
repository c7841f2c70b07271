// FFmpeg's DVD sub-picture encoder codes each colour of a bitmap as the nearest entry of the
// palette it is given: given the palette the chains' colour tables hold, the sub-pictures show
// the colours they were drawn in.
#pragma once

#include <string>

namespace pelvor {

class IDVDPalette;

// The encoder's "palette" option of `palette`: its 16 entries as RRGGBB.
std::string SubpicturePaletteOption(const IDVDPalette& palette);

} // namespace pelvor
