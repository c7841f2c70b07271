// The AVI demuxer: RIFF AVI, OpenDML files with "AVIX" parts and the "AVI"+0x19 form, read
// through a packet index built at open (OpenDML indexes, else "idx1", else a scan). DV
// streams are handed over to FFmpeg's "avi" demuxer.
#pragma once

#include "media/own_items.h"

namespace pelvor {

extern const TOwnInputFormat kAviInputFormat;

} // namespace pelvor
