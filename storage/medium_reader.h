// Bounded reads of whole 2048-byte sectors from an image or disc stream, for the readers of
// file systems. Every length comes from the medium, so a read is refused when it reaches past
// the end of the stream or beyond a sane table size, before anything is allocated.
//
// Reading a file system back costs at most a fixed multiple of the medium's own size: tables
// that overlap or name each other again and again run out of budget instead of multiplying
// entries. Every byte read, and every byte a reader makes up for an unrecorded table extent,
// is charged.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "storage/image_sector.h"
#include "storage/stream.h"

namespace pelvor {

class MediumReader {
public:
    static constexpr std::uint32_t kSectorSize = kImageSectorSize;
    // The largest single table (path table, directory, descriptor sequence) read at once.
    static constexpr std::uint64_t kMaxTableBytes = 256ull << 20;

    explicit MediumReader(TStream& Stream);

    // Counts Bytes against the budget; false (and from then on exhausted) when over it.
    bool Charge(std::uint64_t Bytes);
    bool BudgetExhausted() const { return FCharged > FBudget; }

    // Reads Count whole sectors at Sector into Buffer (resized); false when the stream cannot
    // be positioned there, answers fewer bytes, or the read would exceed the stream, the
    // table bound or the budget.
    bool ReadSectors(std::vector<std::uint8_t>& Buffer, std::uint32_t Sector, std::uint64_t Count);
    // One sector, as ReadSectors. When the sector follows the one asked before, the sectors
    // after it are read with it (up to kReadAheadSectors, charged as read), so that
    // structures lying one after another (UDF file entries) cost one read per run.
    bool ReadSector(std::vector<std::uint8_t>& Buffer, std::uint32_t Sector);
    static constexpr std::uint32_t kReadAheadSectors = 32;
    // Bytes, read as the whole sectors that cover them; Buffer holds exactly Length bytes.
    bool ReadBytes(std::vector<std::uint8_t>& Buffer, std::uint32_t Sector, std::uint64_t Length);
    std::uint64_t SectorCount() const { return FSectors; }
    TStream& Stream() const { return FStream; }

private:
    TStream& FStream;
    std::uint64_t FSectors;
    std::uint64_t FBudget;
    std::uint64_t FCharged = 0;
    // The sectors read ahead: FAheadCount from FAheadFirst; and the sector asked last.
    std::vector<std::uint8_t> FAhead;
    std::uint32_t FAheadFirst = 0;
    std::uint32_t FAheadCount = 0;
    std::uint64_t FLastSector = ~std::uint64_t{0};
};

} // namespace pelvor
