/*
 * Finds the sectors two extents share by intersecting their runs as half-open intervals, and
 * builds the single and the list-wide answers on that one number. Only LBA and alloc_len decide
 * it; Len and ByteOffset play no part.
 */
#include "storage/file_fragment.h"

#include <algorithm>

namespace pelvor {

namespace {

// Sector runs as half-open 64-bit intervals, so that LBA + alloc_len cannot wrap.
std::int64_t RunEnd(const Tfile_fragment& f) {
    return std::int64_t{f.LBA} + f.alloc_len;
}

// Runs 100+50 and 120+100 give start 120 and end 150, so 30 sectors. Disjoint runs give a negative
// difference, which becomes 0.
std::int64_t SharedSectors(const Tfile_fragment& a, const Tfile_fragment& b) {
    const std::int64_t start = std::max<std::int64_t>(a.LBA, b.LBA);
    const std::int64_t end = std::min(RunEnd(a), RunEnd(b));
    return std::max<std::int64_t>(end - start, 0);
}

} // namespace

bool Tfile_fragment::IsOverlaping(const Tfile_fragment& FF) const {
    return &FF != this && SharedSectors(*this, FF) > 0;
}

std::uint32_t Tfile_fragment::GetOverlapSize(const Tfile_fragment& FF) const {
    if (&FF == this) return 0;
    return static_cast<std::uint32_t>(SharedSectors(*this, FF));
}

bool Tfile_fragment::GetOverlaping(const Tfile_fragment& FF, Tfile_fragment& Overlap) const {
    if (!IsOverlaping(FF)) return false;
    // Overlap must be neither this record nor FF, because its LBA is overwritten before
    // GetOverlapSize reads both. Its ByteOffset keeps whatever it held.
    Overlap.LBA = std::max(LBA, FF.LBA);
    Overlap.alloc_len = GetOverlapSize(FF);
    Overlap.Len = std::int64_t{Overlap.alloc_len} * kFragmentSectorSize;
    return true;
}

bool FragmentsOverlap(const Tfile_fragments& A, const Tfile_fragments& B) {
    return std::any_of(A.begin(), A.end(), [&B](const Tfile_fragment& a) {
        return std::any_of(B.begin(), B.end(),
                           [&a](const Tfile_fragment& b) { return a.IsOverlaping(b); });
    });
}

std::uint32_t FragmentsOverlapSize(const Tfile_fragments& A, const Tfile_fragments& B) {
    std::uint32_t total = 0;
    for (const Tfile_fragment& a : A)
        for (const Tfile_fragment& b : B)
            total += a.GetOverlapSize(b);
    return total;
}

} // namespace pelvor
