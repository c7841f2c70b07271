// The three checksum contexts of MLP and TrueHD streams (restart-header CRC, substream
// parity CRC and major-sync CRC). They are prepared once; no parser or decoder of ours reads
// MLP yet.
#pragma once

#include "foundation/crc.h"

namespace pelvor {

struct TMlpChecksums {
    CrcContext crc8_63; // width 8, polynomial 0x63
    CrcContext crc8_1d; // width 8, polynomial 0x1D
    CrcContext crc16;   // width 16, polynomial 0x2D
};

// Built on first use; shared and read-only afterwards.
const TMlpChecksums& MlpChecksums();

} // namespace pelvor
