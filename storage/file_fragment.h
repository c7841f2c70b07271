// A file's extents inside a disc or image stream, and the overlap tests between them.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/image_sector.h"

namespace pelvor {

inline constexpr std::int64_t kFragmentSectorSize = kImageSectorSize;
// The LBA of a fragment that has no sectors on the medium (an unrecorded extent of a file
// read back): it reads as zero bytes.
inline constexpr std::uint32_t kHoleLba = 0xFFFFFFFF;

struct Tfile_fragment {
    std::uint32_t LBA = 0;       // first sector of the extent
    std::uint32_t alloc_len = 0; // sectors allocated
    std::int64_t Len = 0;        // bytes of data in the extent
    // Where the data starts inside the first sector: data embedded in a UDF file entry.
    std::uint16_t ByteOffset = 0;

    bool IsHole() const { return LBA == kHoleLba; }

    // True when the two sector runs share a sector; a record never overlaps itself.
    bool IsOverlaping(const Tfile_fragment& FF) const;
    // Sectors the two runs share (0 for the record itself or disjoint runs).
    std::uint32_t GetOverlapSize(const Tfile_fragment& FF) const;
    // As IsOverlaping; when true, Overlap describes the shared sectors.
    bool GetOverlaping(const Tfile_fragment& FF, Tfile_fragment& Overlap) const;
};

using Tfile_fragments = std::vector<Tfile_fragment>;

// True when any fragment of A overlaps any fragment of B.
bool FragmentsOverlap(const Tfile_fragments& A, const Tfile_fragments& B);
// Sum of the shared sectors over every pair of A and B.
std::uint32_t FragmentsOverlapSize(const Tfile_fragments& A, const Tfile_fragments& B);

} // namespace pelvor
