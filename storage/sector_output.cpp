#include "storage/sector_output.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/format.h"
#include "storage/stream.h"

namespace pelvor {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
const std::array<std::uint8_t, 65536> kZeros{};

bool AllZero(std::span<const std::uint8_t> bytes) {
    for (std::size_t done = 0; done < bytes.size(); done += kZeros.size()) {
        const std::size_t n = std::min(kZeros.size(), bytes.size() - done);
        if (std::memcmp(bytes.data() + done, kZeros.data(), n) != 0) return false;
    }
    return true;
}

} // namespace

SectorOutput::SectorOutput(TStream& stream, std::uint32_t startLba, bool skipZeroRuns)
    : FStream(stream), FLba(startLba), FSkipZeroRuns(skipZeroRuns) {
    FBuffer.reserve(kBufferSize);
}

SectorOutput::~SectorOutput() = default;

void SectorOutput::FlushBuffer() {
    std::size_t done = 0;
    while (done < FBuffer.size()) {
        const auto chunk =
            static_cast<std::int32_t>(std::min<std::size_t>(FBuffer.size() - done, 1 << 24));
        const std::int32_t written = FStream.Write(FBuffer.data() + done, chunk);
        if (written != chunk)
            throw EWriteError(
                Format("Write error at position %d - %d of %d bytes written. Can't continue.",
                       FPosition - static_cast<std::int64_t>(FBuffer.size() - done),
                       written < 0 ? 0 : written, chunk));
        done += static_cast<std::size_t>(chunk);
    }
    FBuffer.clear();
}

void SectorOutput::Append(std::span<const std::uint8_t> bytes) {
    // Whole zero chunks become holes when the target allows it; the rest is buffered.
    if (FSkipZeroRuns && bytes.size() >= kSectorSize && FPosition % kSectorSize == 0 &&
        bytes.size() % kSectorSize == 0 && AllZero(bytes)) {
        FlushBuffer();
        FStream.Seek(static_cast<std::int64_t>(bytes.size()), TSeekOrigin::soCurrent);
        FPosition += static_cast<std::int64_t>(bytes.size());
        FHolePending = true;
        return;
    }
    FHolePending = false;
    if (FBuffer.size() + bytes.size() > kBufferSize) FlushBuffer();
    FBuffer.insert(FBuffer.end(), bytes.begin(), bytes.end());
    FPosition += static_cast<std::int64_t>(bytes.size());
    if (FBuffer.size() >= kBufferSize) FlushBuffer();
}

void SectorOutput::WriteSectors(std::span<const std::uint8_t> bytes) {
    Append(bytes);
    FLba += static_cast<std::uint32_t>(bytes.size() / kSectorSize);
}

void SectorOutput::WriteBytes(std::span<const std::uint8_t> bytes) {
    Append(bytes);
}

void SectorOutput::WriteZeroBytes(std::int64_t count) {
    if (FSkipZeroRuns && FPosition % kSectorSize == 0 && count >= kSectorSize) {
        const std::int64_t whole = count - count % kSectorSize;
        FlushBuffer();
        FStream.Seek(whole, TSeekOrigin::soCurrent);
        FPosition += whole;
        FHolePending = true;
        count -= whole;
    }
    while (count > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, kZeros.size()));
        Append({kZeros.data(), chunk});
        count -= static_cast<std::int64_t>(chunk);
    }
}

void SectorOutput::WriteZeroSectors(std::uint32_t count) {
    WriteZeroBytes(static_cast<std::int64_t>(count) * kSectorSize);
    FLba += count;
}

void SectorOutput::PadToLba(std::uint32_t target) {
    if (target > FLba) WriteZeroSectors(target - FLba);
}

std::uint32_t SectorOutput::PadToSector() {
    const auto padding =
        static_cast<std::uint32_t>((kSectorSize - FPosition % kSectorSize) % kSectorSize);
    WriteZeroBytes(padding);
    return padding;
}

void SectorOutput::Flush() {
    FlushBuffer();
    if (FHolePending) {
        FStream.SetSize(FPosition);
        FHolePending = false;
    }
}

} // namespace pelvor
