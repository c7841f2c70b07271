// A read-only stream of 2048-byte user-data sectors read from the medium in a drive: the
// whole recorded medium, an LBA range (a session), or the sectors of a file of an image
// tree. Reads go through a read-method driver with plain READ(10), 16 sectors at a time,
// with one 32 KiB buffer for the small, unaligned reads of a file-system parser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "drives/reading/read_method_driver.h"
#include "platform/mmc_profiles.h"
#include "storage/stream.h"

namespace pelvor {

class TAbstractDevice;
class TFileEntry;

class TSCSIDevice_Stream : public TStream {
public:
    // The medium from sector 0 to the end of its last recorded track; size 0 when the
    // drive cannot tell where that is.
    explicit TSCSIDevice_Stream(TAbstractDevice* Src);
    // ReadSize bytes from sector LBA on.
    TSCSIDevice_Stream(TAbstractDevice* Src, std::uint32_t LBA, std::int64_t ReadSize);
    // The sectors a file of an image tree occupies on the medium.
    TSCSIDevice_Stream(TAbstractDevice* Src, const TFileEntry& aFile);

    // Bytes copied; -1 when the drive fails before any byte of the request was copied
    // (a later call reports a failure met after some bytes).
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t) override {}
    std::int64_t GetSize() override { return FSize; }

    TAbstractDevice* Device() const { return FDevice; }
    std::uint32_t StartLba() const { return FStart_Lba; }
    TReadMethodDriver& Driver() { return *FRmd; }

private:
    static constexpr std::int32_t kSectorSize = mmc::kDataSectorSize;
    static constexpr std::int32_t kBufferSectors = 16;

    TSCSIDevice_Stream(TAbstractDevice* Src, std::uint32_t LBA, std::int64_t ReadSize,
                       std::uint8_t attempts);
    bool FillBuffer(std::int64_t sector);
    bool ReadSectors(std::int64_t sector, std::int32_t count, std::uint8_t* into);

    TAbstractDevice* FDevice;
    std::unique_ptr<TReadMethodDriver> FRmd;
    std::uint32_t FStart_Lba = 0;
    std::int64_t FPos = 0;
    std::int64_t FSize = 0;
    std::array<std::uint8_t, kSectorSize * kBufferSectors> FBuffer{};
    std::int64_t FBuffer_StartPos = 0;
    std::int64_t FBuffer_Bytes = 0; // 0: the buffer holds nothing
};

// The number of 2048-byte sectors from sector 0 to the end of the last recorded track of
// the medium in the drive; 0 when it cannot be read.
std::int64_t RecordedMediumSectors(TAbstractDevice& device);

} // namespace pelvor
