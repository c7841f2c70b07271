/*
 * Fills a read from the source, then from the constant-byte stretches after its end, and last
 * copies the patches over the part they cross. The position is kept here, and the source is sought
 * anew for each read that touches it.
 */
#include "media/demux/mp4/byte_patched_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pelvor {

// The source's size is asked through the member, as the parameter is already moved from; FSource
// must stay declared before FSourceSize.
TBytePatchedStream::TBytePatchedStream(std::unique_ptr<TStream> source,
                                       std::shared_ptr<const TMp4PatchRanges> patches)
    : FSource(std::move(source)), FSourceSize(FSource->GetSize()), FTailEnd(FSourceSize),
      FPatches(std::move(patches)) {}

// Keyed by end: after a source of 1000 bytes, tails of 50 and 30 get the keys 1050 and 1080.
void TBytePatchedStream::AddTail(std::int64_t length, std::uint8_t fill) {
    if (length <= 0) return;
    FTailEnd += length;
    FTail[FTailEnd] = fill;
}

std::int64_t TBytePatchedStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    const std::int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                              : Origin == TSeekOrigin::soCurrent ? FPosition
                                                                 : GetSize();
    // Clamped at the start only; from a position past the end, Read gives 0 bytes.
    FPosition = std::max<std::int64_t>(base + Offset, 0);
    return FPosition;
}

std::int32_t TBytePatchedStream::Read(void* Buffer, std::int32_t Count) {
    auto* bytes = static_cast<std::uint8_t*>(Buffer);
    const std::int64_t start = FPosition;
    std::int32_t got = 0;
    if (start < FSourceSize) {
        FSource->Seek(start, TSeekOrigin::soBeginning);
        got =
            FSource->Read(bytes, std::int32_t(std::min<std::int64_t>(Count, FSourceSize - start)));
        if (got < 0) return got;
    }
    // Past the file's end only the tail: a file that ended early gives no more.
    if (start + got >= FSourceSize)
        for (auto stretch = FTail.upper_bound(start + got); stretch != FTail.end() && got < Count;
             ++stretch) {
            // With those tails, 20 bytes read at 1040 take 10 from the first stretch and 10 from
            // the second.
            const auto length =
                std::int32_t(std::min<std::int64_t>(stretch->first - (start + got), Count - got));
            std::memset(bytes + got, stretch->second, std::size_t(length));
            got += length;
        }
    const std::int64_t end = start + got;
    // The range before the first one starting after `start` may still reach into the read. Ranges
    // do not overlap, so no earlier one can.
    auto range = FPatches->upper_bound(start);
    if (range != FPatches->begin()) --range;
    for (; range != FPatches->end() && range->first < end; ++range) {
        const std::int64_t from = std::max(start, range->first);
        const std::int64_t to = std::min(end, range->first + std::int64_t(range->second.size()));
        if (from < to)
            std::memcpy(bytes + (from - start), range->second.data() + (from - range->first),
                        std::size_t(to - from));
    }
    FPosition = start + got;
    return got;
}

} // namespace pelvor
