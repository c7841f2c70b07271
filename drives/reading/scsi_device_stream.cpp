/*
 * Presents sectors of a medium as a byte stream with a position. Read serves what it can from the
 * buffer, takes whole sectors at a sector boundary directly into the caller's memory, and calls
 * FillBuffer for the rest. Both ways lead through ReadSectors, which turns a sector of the stream
 * into an address on the medium and passes it to the read-method driver. The position and the
 * buffer's start count bytes from the stream's beginning, not from the medium's.
 * RecordedMediumSectors supplies the size when the stream covers the whole medium.
 */
#include "drives/reading/scsi_device_stream.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "drives/device/abstract_device.h"
#include "drives/pages/disc_information.h"
#include "drives/pages/track_information.h"
#include "storage/image_tree.h"

namespace pelvor {

// Looks at the last track and, if that is blank, at the one before it. A page that cannot be read
// gives 0 at once, and so do two blank tracks.
std::int64_t RecordedMediumSectors(TAbstractDevice& device) {
    TDiscInformation disc(&device);
    if (!disc.ReadPage()) return 0;
    const std::int32_t last = disc.LastTrackNumberInLastSession();
    // The last track of an appendable disc is the blank one the next data goes to; the
    // recorded data ends in the track before it.
    for (std::int32_t number = last; number >= 1 && number >= last - 1; --number) {
        TTrackInformation track(&device);
        // Type 1 makes the value set next a track number instead of a sector address.
        track.SetAddressOrNumberType(1);
        track.SetLBAOrTrackNumber(number);
        if (!track.ReadPage()) return 0;
        if (track.Blank()) continue;
        const std::int64_t start = track.TrackStartAddress();
        const std::int64_t next = track.NewWritableAddress();
        // A partly written track ends at its next writable address, otherwise at its full size.
        // With start 1000, size 300000 and a valid next address of 1500 the end is 1500; without a
        // valid address it is 301000.
        const std::int64_t end =
            track.NWA_Valid() && next > start ? next : start + track.TrackSize();
        return std::max<std::int64_t>(end, 0);
    }
    return 0;
}

TSCSIDevice_Stream::TSCSIDevice_Stream(TAbstractDevice* Src, std::uint32_t LBA,
                                       std::int64_t ReadSize, std::uint8_t attempts)
    : FDevice(Src), FRmd(std::make_unique<TReadMethodDriver>(Src)), FStart_Lba(LBA),
      FSize(std::max<std::int64_t>(ReadSize, 0)) {
    FRmd->SetLogicalReadRetry(attempts);
    // Fixes the method to 2048-byte sectors without probing, which is the sector size all
    // arithmetic here relies on.
    FRmd->SetRead_Method(RM_SCSI_2048_00);
}

// Makes a single attempt per chunk, where the other constructors allow three. A null device gives
// an empty stream.
TSCSIDevice_Stream::TSCSIDevice_Stream(TAbstractDevice* Src)
    : TSCSIDevice_Stream(Src, 0, Src ? RecordedMediumSectors(*Src) * kSectorSize : 0, 1) {}

TSCSIDevice_Stream::TSCSIDevice_Stream(TAbstractDevice* Src, std::uint32_t LBA,
                                       std::int64_t ReadSize)
    : TSCSIDevice_Stream(Src, LBA, ReadSize, 3) {}

// The end address is inclusive, hence the + 1: sectors 100 to 102 make 3 sectors or 6144 bytes.
// The size is thus in whole sectors and can exceed the file's own length.
TSCSIDevice_Stream::TSCSIDevice_Stream(TAbstractDevice* Src, const TFileEntry& aFile)
    : TSCSIDevice_Stream(
          Src, aFile.MediaStartLba(),
          (std::int64_t{aFile.MediaEndLba()} - aFile.MediaStartLba() + 1) * kSectorSize, 3) {}

bool TSCSIDevice_Stream::ReadSectors(std::int64_t sector, std::int32_t count, std::uint8_t* into) {
    const std::int64_t lba = FStart_Lba + sector;
    // The driver takes 32-bit signed sector numbers, so the sum is checked in 64 bits before the
    // cast below.
    if (!FDevice || lba + count > INT32_MAX) return false;
    return FRmd->Read(std::span(into, static_cast<std::size_t>(count) * kSectorSize),
                      static_cast<std::int32_t>(lba), count);
}

bool TSCSIDevice_Stream::FillBuffer(std::int64_t sector) {
    // Rounds up so that a partial last sector is still read: a size of 5000 bytes spans 3 sectors,
    // which leaves 2 from sector 1 on.
    const std::int64_t sectorsLeft = (FSize + kSectorSize - 1) / kSectorSize - sector;
    const auto count =
        static_cast<std::int32_t>(std::min<std::int64_t>(sectorsLeft, kBufferSectors));
    // Emptied before the read, because a failed read may have overwritten part of the buffer and
    // the old contents must not be served again.
    FBuffer_Bytes = 0;
    if (count <= 0 || !ReadSectors(sector, count, FBuffer.data())) return false;
    FBuffer_StartPos = sector * kSectorSize;
    FBuffer_Bytes = std::int64_t{count} * kSectorSize;
    return true;
}

std::int32_t TSCSIDevice_Stream::Read(void* Buffer, std::int32_t Count) {
    auto* out = static_cast<std::uint8_t*>(Buffer);
    std::int32_t copied = 0;
    // Bytes already copied are returned as a short read. FPos stands just behind them, so the next
    // call meets the same failure with nothing copied and returns -1.
    const auto failed = [&] { return copied > 0 ? copied : -1; };
    while (Count > 0 && FPos < FSize) {
        const std::int64_t left = FSize - FPos;
        if (FBuffer_Bytes > 0 && FPos >= FBuffer_StartPos &&
            FPos < FBuffer_StartPos + FBuffer_Bytes) {
            // The limit by what is left of the stream matters because the buffer holds whole
            // sectors and may reach past FSize.
            const auto n = static_cast<std::int32_t>(
                std::min({std::int64_t{Count}, FBuffer_StartPos + FBuffer_Bytes - FPos, left}));
            std::memcpy(out + copied, FBuffer.data() + (FPos - FBuffer_StartPos),
                        static_cast<std::size_t>(n));
            FPos += n;
            copied += n;
            Count -= n;
            continue;
        }
        // Rounds down, so the direct read never writes past the request. An unbuffered read of
        // 5000 bytes at position 2048 takes 2 sectors directly and the last 904 bytes through the
        // buffer.
        const auto whole =
            static_cast<std::int32_t>(std::min<std::int64_t>(Count, left) / kSectorSize);
        if (FPos % kSectorSize == 0 && whole > 0) {
            // Whole sectors at a sector boundary go straight to the caller.
            if (!ReadSectors(FPos / kSectorSize, whole, out + copied)) return failed();
            const std::int32_t n = whole * kSectorSize;
            FPos += n;
            copied += n;
            Count -= n;
            continue;
        }
        // Copies nothing itself; the next turn of the loop finds FPos inside the filled buffer.
        if (!FillBuffer(FPos / kSectorSize)) return failed();
    }
    return copied;
}

std::int64_t TSCSIDevice_Stream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    std::int64_t target = Offset;
    if (Origin == TSeekOrigin::soCurrent) target = FPos + Offset;
    if (Origin == TSeekOrigin::soEnd) target = FSize + Offset;
    // A target outside the stream is moved to the nearer end, so Read never sees a negative
    // position.
    FPos = std::clamp<std::int64_t>(target, 0, FSize);
    return FPos;
}

} // namespace pelvor
