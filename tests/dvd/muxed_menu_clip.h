// A short MPEG-2 clip muxed straight into a title or menu domain, without an encode: the
// picture of a title or of every menu page of a disc the folder builder then writes, small
// enough for players to walk in a test.
#pragma once

#include <filesystem>

#include "dvd/menu/menu_button.h"
#include "dvd/mux/vob_mux_titleset.h"

namespace pelvor::test {

// Two seconds of PAL MPEG-2 at 720 x 576 with GOPs of 12, made once per build tree.
const std::filesystem::path& MenuPageClip();

// Muxes the clip into `domain` (its output set) as one output: its video and, with buttons,
// a sub-picture stream showing them over the whole clip, in one cell of chapter id `cell_id`
// (VOB id x 256 + cell number). False when the clip cannot be read or the mux fails.
bool MuxMenuPageClip(TDVDMux4_titleset& domain, const TMenu_Buttons* buttons, int cell_id);

} // namespace pelvor::test
