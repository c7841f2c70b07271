/*
 * Maps positions in a stream of 2048-byte user data onto the physical sectors of a file. ReadAt
 * does the mapping and leaves FPosition alone; Read is ReadAt at FPosition and then moves it on.
 * FSectors is scratch space that ReadAt overwrites, so calls on one stream must not overlap in
 * time, while a clone has its own.
 */
#include "storage/raw_sector_stream.h"

#include <algorithm>
#include <cstring>

#include "storage/image_sector.h"

namespace pelvor {
namespace {

constexpr std::int64_t kUserDataBytes = kImageSectorSize;
// Sectors read from the file at once: a 64 KiB run of user data in one read.
constexpr std::int64_t kRawSectorsPerRead = 32;

} // namespace

TRawSectorStream::TRawSectorStream(std::shared_ptr<TZelFileStream> file,
                                   const TRawSectorLayout& layout)
    : FFile(std::move(file)), FLayout(layout),
      FSize(std::int64_t{layout.SectorCount} * kUserDataBytes) {
    // The size is tested first, so the subtraction in the last test cannot go negative. A
    // 2352-byte sector with offset 16 passes, since 16 <= 2352 - 2048 = 304.
    if (!FFile || layout.PhysicalSectorSize < kUserDataBytes || layout.PhysicalSectorOffset < 0 ||
        layout.PhysicalSectorOffset > layout.PhysicalSectorSize - kUserDataBytes)
        throw EStreamError("The sectors of the layout cannot hold 2048 bytes of user data");
}

std::int32_t TRawSectorStream::ReadAt(std::int64_t position, void* buffer, std::int32_t count) {
    if (position < 0 || count < 0) return -1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::int64_t sectorSize = FLayout.PhysicalSectorSize;
    // A position at or past FSize leaves nothing to read and gives 0, not an error.
    std::int64_t left = std::min<std::int64_t>(count, std::max<std::int64_t>(FSize - position, 0));
    std::int32_t done = 0;
    while (left > 0) {
        const std::int64_t sector = (position + done) / kUserDataBytes;
        std::int64_t within = (position + done) % kUserDataBytes;
        // Counts the sectors touched, rounded up: 100 bytes from offset 2000 give (2000 + 100 +
        // 2047) / 2048 = 2.
        const std::int64_t sectors =
            std::min((within + left + kUserDataBytes - 1) / kUserDataBytes, kRawSectorsPerRead);
        FSectors.resize(static_cast<std::size_t>(sectors * sectorSize));
        const std::int32_t got =
            FFile->ReadAt((FLayout.FirstSector + sector) * sectorSize, FSectors.data(),
                          static_cast<std::int32_t>(FSectors.size()));
        // An error after some bytes is answered as a short count; -1 means that nothing was
        // obtained.
        if (got < 0) return done > 0 ? done : -1;
        // Only the first sector of the request can start inside its user data, so within is 0 for
        // the later ones.
        for (std::int64_t i = 0; i < sectors && left > 0; ++i, within = 0) {
            const std::int64_t from = i * sectorSize + FLayout.PhysicalSectorOffset + within;
            const std::int64_t wanted = std::min(left, kUserDataBytes - within);
            // A file cut short ends the data with its last byte.
            const std::int64_t bytes = std::clamp<std::int64_t>(got - from, 0, wanted);
            std::memcpy(out + done, FSectors.data() + from, static_cast<std::size_t>(bytes));
            done += static_cast<std::int32_t>(bytes);
            left -= bytes;
            if (bytes < wanted) return done;
        }
    }
    return done;
}

std::int32_t TRawSectorStream::Read(void* buffer, std::int32_t count) {
    const std::int32_t got = ReadAt(FPosition, buffer, count);
    if (got > 0) FPosition += got;
    return got;
}

std::int32_t TRawSectorStream::Write(const void*, std::int32_t) {
    return -1;
}

std::int64_t TRawSectorStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                              : origin == TSeekOrigin::soCurrent ? FPosition
                                                                 : FSize;
    // A refused seek leaves FPosition as it was. A target past the end is accepted, and Read then
    // answers 0.
    if (base + offset < 0) return -1;
    return FPosition = base + offset;
}

void TRawSectorStream::SetSize(std::int64_t) {
    throw EStreamError("Stream size change failed");
}

std::unique_ptr<TStream> TRawSectorStream::clone() {
    return std::make_unique<TRawSectorStream>(FFile, FLayout);
}

} // namespace pelvor
