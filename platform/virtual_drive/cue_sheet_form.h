// The form a drive demands of a CD cue sheet before it writes session-at-once: 8-byte
// entries from the lead-in (track 0, index 0) through the tracks in order, each with an
// index 1, to the lead-out (track AAh, index 1), with valid and ascending addresses.
#pragma once

#include <cstdint>
#include <span>

namespace pelvor::platform {

bool CueSheetWellFormed(std::span<const std::uint8_t> sheet);

} // namespace pelvor::platform
