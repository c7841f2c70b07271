// The byte a lost stretch of a track's samples reads as: the silence of its sample format.
// Zero bytes are silence in signed and floating-point PCM; in unsigned 8-bit PCM they are
// the full negative swing (a loud click), and in the G.711 laws a loud sample, so a stretch
// read as zeros there is heard.
#pragma once

#include <cstdint>

#include "media/demux/mp4/mp4_table_boxes.h"

namespace pelvor {

// The silence of the format the track's first sample description names (0 when it names
// none of the formats whose silence is another byte).
std::uint8_t Mp4SoundSilenceByte(const TMp4MovieBytes& movie, const TMp4Box& descriptions);

} // namespace pelvor
