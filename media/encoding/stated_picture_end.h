// Where a container states that a picture stream ends: the last picture of a file shows to
// the file's end, not a whole step of the pictures before it past it (two stills 2 s apart in
// a file of 2.04 s end at 2.04 s, as a player and a copy end them).
#pragma once

#include <optional>

#include "media/streams/multimedia_interfaces.h"

namespace pelvor {

// The end on its file's timeline (seconds from the timeline's zero) that the container states
// for the stream: its own length where it gives one, else the file's. Empty where the length
// is only estimated (from the bit rate, or from the times at the file's ends) or the stream is
// no file reader's.
std::optional<double> StatedPictureEnd(const TExtAvStream& entry);

} // namespace pelvor
