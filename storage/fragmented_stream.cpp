/*
 * Maps positions in one continuous stream onto scattered extents of a source. The constructor
 * turns each fragment into a pair of inclusive byte ranges, Org in the source and Dst in this
 * stream, with the Dst ranges laid end to end. Read and Write share Move, which finds the extent
 * under FPos, hands over one piece at a time and advances FPos; Seek touches only FPos, never the
 * source.
 */
#include "storage/fragmented_stream.h"

#include <algorithm>

#include "foundation/format.h"
#include "storage/stream_interfaces.h"

namespace pelvor {
namespace {

// The origin of an extent without sectors on the medium: it reads as zeros.
constexpr std::int64_t kHoleOrigin = -1;

bool IsHoleShift(const TRange_Shift& shift) {
    return shift.Org.Start_Pos == kHoleOrigin;
}

} // namespace

TFragmented_stream::TFragmented_stream(TStream* aSource_stream, const Tfile_fragments& FF,
                                       std::uint32_t src_lba)
    : FSource_stream(aSource_stream) {
    if (auto* cloneable = dynamic_cast<IStreamClone*>(aSource_stream)) {
        FOwnedSource = cloneable->clone();
        FSource_stream = FOwnedSource.get();
    }
    // Asked after the clone has replaced the source, so positioned reads go to the stream actually
    // used.
    FPositioned = dynamic_cast<IPositionedRead*>(FSource_stream);
    for (const Tfile_fragment& fragment : FF) {
        // A hole of negative length falls through to the checks below and raises there.
        if (fragment.IsHole() && fragment.Len >= 0) {
            TRange_Shift hole;
            // Org only marks the hole; its length is kept in Dst alone.
            hole.Org.Start_Pos = hole.Org.End_Pos = kHoleOrigin;
            hole.Dst.Start_Pos = FSize;
            hole.Dst.End_Pos = FSize + fragment.Len - 1;
            FSize += fragment.Len;
            FFragments.push_back(hole);
            continue;
        }
        // Extents come from the medium: one before the source's first sector would otherwise
        // wrap to a position far beyond it.
        if (fragment.LBA < src_lba)
            throw EStreamError(
                SafeFormat("Fragment at sector %u lies before sector %u", fragment.LBA, src_lba));
        if (fragment.Len < 0)
            throw EStreamError(
                SafeFormat("Fragment at sector %u has a negative length", fragment.LBA));
        TRange_Shift shift;
        // Widened to 64 bits before multiplying, so extents beyond 4 GiB keep their position. With
        // LBA 300 and src_lba 290 the extent starts ten sectors into the source, plus ByteOffset.
        shift.Org.Start_Pos =
            std::int64_t{fragment.LBA - src_lba} * kFragmentSectorSize + fragment.ByteOffset;
        shift.Org.End_Pos = shift.Org.Start_Pos + fragment.Len - 1;
        shift.Dst.Start_Pos = FSize;
        shift.Dst.End_Pos = FSize + fragment.Len - 1;
        FSize += fragment.Len;
        FFragments.push_back(shift);
    }
}

const TRange_Shift* TFragmented_stream::SelectFragment() const {
    const auto found = std::find_if(FFragments.begin(), FFragments.end(),
                                    [this](const TRange_Shift& s) { return s.Dst.Inside(FPos); });
    return found == FFragments.end() ? nullptr : &*found;
}

std::int64_t TFragmented_stream::SourcePosition(const TRange_Shift& shift) const {
    return shift.Org.Start_Pos + (FPos - shift.Dst.Start_Pos);
}

// Walks the extents from the position; every step reads at, or places the source on, its
// own byte, so a borrowed source moved by someone else between calls is still read right.
template <typename Transfer>
std::int32_t TFragmented_stream::Move(std::int32_t count, Transfer transfer) {
    std::int32_t total = 0;
    while (count > 0) {
        const TRange_Shift* current = SelectFragment();
        // No extent holds the position at the end of the stream, so reads and writes there move
        // nothing, and Write never enlarges the stream.
        if (!current) break;
        // End_Pos is inclusive, hence the + 1. With extents at 0..99 and 100..149, moving 30 bytes
        // from position 90 takes 10 from the first, then 20 from the second.
        const auto n = static_cast<std::int32_t>(
            std::min<std::int64_t>(current->Dst.End_Pos - FPos + 1, count));
        const std::int32_t done = transfer(*current, total, n);
        // A failure after some bytes have moved answers the bytes moved; only a failure on the
        // first piece passes its own result on.
        if (done <= 0) return total > 0 ? total : done;
        FPos += done;
        total += done;
        count -= done;
        // A short transfer ends the walk, so the caller gets the count so far.
        if (done != n) break;
    }
    return total;
}

std::int32_t TFragmented_stream::Read(void* Buffer, std::int32_t Count) {
    auto* bytes = static_cast<std::uint8_t*>(Buffer);
    return Move(Count, [&](const TRange_Shift& shift, std::int32_t offset, std::int32_t n) {
        if (IsHoleShift(shift)) {
            std::fill_n(bytes + offset, n, std::uint8_t{0});
            return n;
        }
        if (FPositioned) return FPositioned->ReadAt(SourcePosition(shift), bytes + offset, n);
        FSource_stream->SetPosition(SourcePosition(shift));
        return FSource_stream->Read(bytes + offset, n);
    });
}

std::int32_t TFragmented_stream::Write(const void* Buffer, std::int32_t Count) {
    const auto* bytes = static_cast<const std::uint8_t*>(Buffer);
    return Move(Count, [&](const TRange_Shift& shift, std::int32_t offset, std::int32_t n) {
        // A hole has no sectors to write into.
        if (IsHoleShift(shift)) return 0;
        // Writes always move the source, even one that is read at positions.
        FSource_stream->SetPosition(SourcePosition(shift));
        return FSource_stream->Write(bytes + offset, n);
    });
}

std::int64_t TFragmented_stream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const std::int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                              : Origin == TSeekOrigin::soCurrent ? FPos
                                                                 : FSize;
    // Clamped to 0..FSize. From the end, Offset is added too: size 150 with Offset -10 gives 140.
    FPos = std::clamp<std::int64_t>(base + Offset, 0, FSize);
    return FPos;
}

void TFragmented_stream::SetSize(std::int64_t NewSize) {
    NewSize = std::max<std::int64_t>(NewSize, 0);
    if (NewSize == FSize || FFragments.empty()) return;
    if (NewSize > FSize) {
        const std::int64_t grow = NewSize - FSize;
        // Both ranges grow alike; a hole stays one, since its Org.Start_Pos is unchanged.
        FFragments.back().Org.End_Pos += grow;
        FFragments.back().Dst.End_Pos += grow;
    } else {
        // An extent starting at 0 is kept even for size 0, so the list never empties and back()
        // below stays valid.
        std::erase_if(FFragments, [NewSize](const TRange_Shift& s) {
            return s.Dst.Start_Pos >= NewSize && s.Dst.Start_Pos > 0;
        });
        TRange_Shift& last = FFragments.back();
        // Cutting extents 0..99 and 100..149 to 120 bytes gives 149 - 119 = 30, leaving 100..119.
        const std::int64_t shrink = last.Dst.End_Pos - (NewSize - 1);
        if (shrink > 0) {
            last.Org.End_Pos -= shrink;
            last.Dst.End_Pos -= shrink;
        }
    }
    FSize = NewSize;
}

} // namespace pelvor
