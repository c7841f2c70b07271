// Which elementary streams a run of VOB sectors carries, and how many NAV packs it holds:
// the read check of a DVD title's cells and the way it learns their audio streams.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/stream.h"

namespace pelvor {

// Distinct stream ids in the order met: 0xE0 video, 0x1C0-0x1C7 MPEG audio (the 0x100 bit
// keeps them apart from sub-stream ids), and for private stream 1 its sub-stream id (0x80
// AC-3, 0xA0 LPCM, 0x20 sub-picture ...).
using TVobuStreamIds = std::vector<std::uint16_t>;

// Scans from the first byte of the sector holding the stream's position over SectorCount
// sectors (at most to the stream's end), adding to Ids. Ends early at a zero start code or
// on the (MaxNavPacks + 1)-th NAV pack, and answers the NAV packs met. Every byte of the
// range is read: a read that fails or comes up short empties Ids and answers -1, and on a
// file-cluster stream marks it corrupted, which fires its untolerated-error event; a
// stream already marked corrupted answers -1 as well. The stream is left where the scan
// stopped.
int ScanVobuStreams(TStream& Stream, TVobuStreamIds& Ids, int MaxNavPacks,
                    std::int64_t SectorCount);

} // namespace pelvor
