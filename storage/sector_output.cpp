/*
 * Gathers image data in a 1 MiB buffer and passes it on in order, by stream writes, by kernel
 * copies or by seeks that leave holes. FPosition counts the buffered bytes too, so the stream
 * itself stands FFilled bytes behind it; the paths that bypass the buffer therefore call
 * FlushBuffer first. FLba is kept apart from FPosition: the whole-sector calls move it, the byte
 * calls do not. The caller must end with Flush, because the destructor writes nothing.
 */
#include "storage/sector_output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "foundation/format.h"
#include "storage/stream.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Shorter runs are read through the buffer: a kernel copy costs more calls than it saves.
constexpr std::int64_t kKernelCopyMinimum = 1 << 20;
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
    : FStream(stream), FLba(startLba), FSkipZeroRuns(skipZeroRuns),
      FBuffer(new std::uint8_t[kBufferSize]) {
    if (const auto* file = dynamic_cast<const TZelFileStream*>(&stream))
        FKernelCopyTarget = FFileTarget = file->Handle();
}

SectorOutput::~SectorOutput() = default;

void SectorOutput::FlushBuffer() {
    std::size_t done = 0;
    while (done < FFilled) {
        const auto chunk =
            static_cast<std::int32_t>(std::min<std::size_t>(FFilled - done, 1 << 24));
        const std::int32_t written = FStream.Write(FBuffer.get() + done, chunk);
        // A short write is not retried. The position named is where the failed chunk starts: with
        // FPosition 5000 and 2000 bytes buffered it is 3000.
        if (written != chunk)
            throw EWriteError(
                Format("Write error at position %d - %d of %d bytes written. Can't continue.",
                       FPosition - static_cast<std::int64_t>(FFilled - done),
                       written < 0 ? 0 : written, chunk));
        done += static_cast<std::size_t>(chunk);
    }
    FFilled = 0;
    FWriteback.Wrote(FFileTarget, FPosition);
}

void SectorOutput::Append(std::span<const std::uint8_t> bytes) {
    // Whole zero chunks become holes when the target allows it; the rest is buffered.
    if (FSkipZeroRuns && bytes.size() >= kSectorSize && FPosition % kSectorSize == 0 &&
        bytes.size() % kSectorSize == 0 && AllZero(bytes)) {
        // The stream must stand at FPosition before the seek, so the buffered bytes go out first.
        // The skipped stretch reads as zeros only where the target held no data before.
        FlushBuffer();
        FStream.Seek(static_cast<std::int64_t>(bytes.size()), TSeekOrigin::soCurrent);
        FPosition += static_cast<std::int64_t>(bytes.size());
        // Seeking does not lengthen a file, so Flush has to set the size if no data follows the
        // hole.
        FHolePending = true;
        return;
    }
    FHolePending = false;
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kBufferSize - FFilled);
        std::memcpy(FBuffer.get() + FFilled, bytes.data(), n);
        FFilled += n;
        // Must be counted before FlushBuffer runs, which takes FPosition as the end of the
        // buffered bytes.
        FPosition += static_cast<std::int64_t>(n);
        bytes = bytes.subspan(n);
        if (FFilled == kBufferSize) FlushBuffer();
    }
}

std::int64_t SectorOutput::WriteFromReader(std::int64_t count, const Reader& read) {
    std::int64_t taken = 0;
    while (taken < count) {
        // Room is at least 1 because a full buffer is flushed at once; with a room of 0 the
        // reader's answer would look like the end of the data.
        const auto room = static_cast<std::size_t>(std::min<std::int64_t>(
            count - taken, static_cast<std::int64_t>(kBufferSize - FFilled)));
        const std::int64_t got = read(FBuffer.get() + FFilled, room);
        // Bytes taken before the failed read stay in the output and in FPosition.
        if (got < 0) return -1;
        if (got == 0) break;
        FHolePending = false;
        FFilled += static_cast<std::size_t>(got);
        FPosition += got;
        taken += got;
        if (FFilled == kBufferSize) FlushBuffer();
    }
    return taken;
}

std::int64_t SectorOutput::CopyFromFile(int fd, std::int64_t count) {
    if (FKernelCopyTarget < 0 || count < kKernelCopyMinimum || FPosition % kSectorSize != 0)
        return 0;
    FlushBuffer();
    std::int64_t copied = 0;
    while (copied < count) {
        // Null offsets make the call use and advance the file offsets of both descriptors, so the
        // target goes on where FlushBuffer left it.
        const ssize_t n = ::copy_file_range(
            fd, nullptr, FKernelCopyTarget, nullptr,
            static_cast<std::size_t>(std::min<std::int64_t>(count - copied, 1 << 30)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Kernels and file systems that cannot copy between these two files: the
            // caller reads instead, here and for the rest of the build.
            if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                                errno == EINVAL || errno == EBADF || errno == ETXTBSY)) {
                FKernelCopyTarget = -1;
                return 0;
            }
            return -1;
        }
        if (n == 0) break;
        copied += n;
        FPosition += n;
        FHolePending = false;
        FWriteback.Wrote(FFileTarget, FPosition);
    }
    return copied;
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
        // A hole covers whole sectors only: 5000 bytes on a boundary become a hole of 4096 and 904
        // buffered zeros.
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
    // The count is widened first, as 2,097,152 sectors already make 4 GiB, more than 32 bits hold.
    WriteZeroBytes(static_cast<std::int64_t>(count) * kSectorSize);
    FLba += count;
}

void SectorOutput::PadToLba(std::uint32_t target) {
    if (target > FLba) WriteZeroSectors(target - FLba);
}

std::uint32_t SectorOutput::PadToSector() {
    // The outer remainder turns a full sector into 0 on a boundary. At position 5000 the padding
    // is 2048 - 904 = 1144.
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
