/*
 * Passes reads and writes to a source stream but cuts them at zone borders, so that bytes inside a
 * zone are supplied or stepped over instead. The position is the source's own; NextChunk compares
 * it with the sorted zones and tells Read and Write how far the next piece reaches. FcurZone moves
 * only forward during transfers, so a jump backwards must go through Seek, which resets it, and
 * not directly to the source.
 */
#include "storage/skipped_zones_stream.h"

#include <algorithm>
#include <cstring>

namespace pelvor {

TSkipped_zones_Stream::TSkipped_zones_Stream(TStream* aSource_stream, TRange_Array aSkippedZones,
                                             bool FreeStreamOnTerminate)
    : FSource_stream(aSource_stream), FFreeStreamOnTerminate(FreeStreamOnTerminate),
      FZones(std::move(aSkippedZones)) {
    NormalizeRanges(FZones, 0);
}

TSkipped_zones_Stream::~TSkipped_zones_Stream() {
    if (FFreeStreamOnTerminate) delete FSource_stream;
}

void TSkipped_zones_Stream::AddZone(const TRange& Range) {
    AddZones(&Range, 1);
}

// Added ranges may merge with old ones, so indexes into the list change and the search starts
// over. Ranges must not point into this stream's own list, which the insertion may reallocate.
void TSkipped_zones_Stream::AddZones(const TRange* Ranges, std::int32_t Count) {
    if (Count <= 0 || !Ranges) return;
    FZones.insert(FZones.end(), Ranges, Ranges + Count);
    NormalizeRanges(FZones, FMagnet_size);
    FcurZone = 0;
}

void TSkipped_zones_Stream::ClearZones() {
    FZones.clear();
    FcurZone = 0;
}

std::int64_t TSkipped_zones_Stream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    FcurZone = 0;
    return FSource_stream->Seek(Offset, Origin);
}

// Gives a piece from pos that lies wholly inside or outside a zone, limited by wanted and by the
// source's size. With a zone 100-199, 50 bytes wanted at 90 give 10 outside; the 40 left at 100
// then lie inside.
TSkipped_zones_Stream::Chunk TSkipped_zones_Stream::NextChunk(std::int32_t wanted,
                                                              std::int64_t pos) {
    const std::int64_t left = std::max<std::int64_t>(FSource_stream->GetSize() - pos, 0);
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, left));
    while (FcurZone < FZones.size() && FZones[FcurZone].After(pos))
        ++FcurZone;
    if (FcurZone >= FZones.size()) return {count, false};
    const TRange& zone = FZones[FcurZone];
    if (zone.Before(pos))
        return {static_cast<std::int32_t>(std::min<std::int64_t>(zone.Start_Pos - pos, count)),
                false};
    return {static_cast<std::int32_t>(std::min<std::int64_t>(zone.End_Pos - pos + 1, count)), true};
}

void TSkipped_zones_Stream::GetSkippedData(void* buffer, std::int32_t count,
                                           std::int64_t dataPosition) {
    if (FOnGetData)
        FOnGetData(*this, dataPosition, buffer, count);
    else
        std::memset(buffer, static_cast<int>(FFillValue & 0xFF), static_cast<std::size_t>(count));
}

std::int32_t TSkipped_zones_Stream::Read(void* Buffer, std::int32_t Count) {
    auto* bytes = static_cast<std::uint8_t*>(Buffer);
    std::int32_t total = 0;
    while (Count > 0) {
        const std::int64_t pos = FSource_stream->Position();
        const Chunk chunk = NextChunk(Count, pos);
        if (chunk.length <= 0) break;
        std::int32_t got = chunk.length;
        if (chunk.inZone) {
            GetSkippedData(bytes, chunk.length, pos);
            // The source was not read, so it has to be moved past the zone bytes here; pos was
            // taken before the event ran.
            FSource_stream->SetPosition(pos + chunk.length);
        } else {
            // Bytes the source cannot deliver are an error of the source, not zone data:
            // supplying fill bytes here would hand invented data to the caller as read.
            got = FSource_stream->Read(bytes, chunk.length);
            if (got <= 0) return total > 0 ? total : (got < 0 ? -1 : 0);
        }
        total += got;
        Count -= got;
        bytes += got;
        if (got < chunk.length) break;
    }
    return total;
}

// Zone bytes count as written. NextChunk stops at the source's present size, so a write does not
// extend the source, and one that starts at its end answers 0.
std::int32_t TSkipped_zones_Stream::Write(const void* Buffer, std::int32_t Count) {
    const auto* bytes = static_cast<const std::uint8_t*>(Buffer);
    std::int32_t written = 0;
    while (written < Count) {
        const std::int64_t pos = FSource_stream->Position();
        const Chunk chunk = NextChunk(Count - written, pos);
        if (chunk.length <= 0) break;
        std::int32_t put = chunk.length;
        if (chunk.inZone)
            FSource_stream->SetPosition(pos + chunk.length);
        else
            put = FSource_stream->Write(bytes + written, chunk.length);
        if (put > 0) written += put;
        if (put < chunk.length) break;
    }
    return written;
}

bool TZones::GetZone(std::int32_t Index, TRange& Range) {
    if (Index < 0 || Index >= Fstream.Zone_Count()) return false;
    Range = Fstream.Zones()[static_cast<std::size_t>(Index)];
    return true;
}

std::int32_t TZones::GetZones(std::int32_t First, std::int32_t Count, TRange* Ranges) {
    // The sum is taken in 64 bits so that a large Count cannot overflow it. With 5 zones, First 3
    // and Count 10 give min(13, 5) - 3 = 2.
    const std::int64_t copied =
        std::min<std::int64_t>(std::int64_t{First} + Count, Fstream.Zone_Count()) - First;
    if (copied <= 0 || First < 0 || !Ranges) return static_cast<std::int32_t>(copied);
    std::copy_n(Fstream.Zones().begin() + First, copied, Ranges);
    return static_cast<std::int32_t>(copied);
}

} // namespace pelvor
