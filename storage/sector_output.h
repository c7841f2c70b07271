// The image writer's output: sectors written strictly in order into a stream, with the
// running sector number the layout refers to.
//
// Writes are gathered into a large buffer so that a tree of many small structures does not
// cost one system call each; file data is read straight into that buffer, and into a plain
// file as target large sector-aligned runs are copied by the kernel without passing through
// it. The kernel is asked to write a file target to the disk as the build goes on, so that
// the sync that makes the finished image durable has little left to wait for. With
// SkipZeroRuns (a plain file as target) a run of zero sectors becomes a hole instead of
// written zeros, so a sparse source stays sparse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "storage/early_writeback.h"
#include "storage/image_sector.h"

namespace pelvor {

class TStream;

class SectorOutput {
public:
    static constexpr std::uint32_t kSectorSize = kImageSectorSize;

    SectorOutput(TStream& Stream, std::uint32_t StartLba, bool SkipZeroRuns);
    ~SectorOutput();
    SectorOutput(const SectorOutput&) = delete;
    SectorOutput& operator=(const SectorOutput&) = delete;

    // The running sector: the session's start plus the sectors written (the layout may move
    // it to write a copy of structures whose addresses are relative).
    std::uint32_t Lba() const { return FLba; }
    void SetLba(std::uint32_t Lba) { FLba = Lba; }
    // Bytes handed to the output so far.
    std::int64_t Position() const { return FPosition; }

    // Whole sectors; Bytes.size() must be a multiple of the sector size.
    void WriteSectors(std::span<const std::uint8_t> Bytes);
    // Bytes that need not end on a sector; PadToSector completes the sector afterwards.
    void WriteBytes(std::span<const std::uint8_t> Bytes);
    // Up to Count bytes appended as by WriteBytes, read straight into the buffer by Read
    // (given room in the buffer, it answers the bytes it put there, 0 at the end of its data,
    // negative on an error). Answers the bytes taken (fewer: the data ended), or -1 when a
    // read failed.
    using Reader = std::function<std::int64_t(std::uint8_t* Buffer, std::size_t Room)>;
    std::int64_t WriteFromReader(std::int64_t Count, const Reader& Read);
    // Up to Count bytes of the file Fd from its current offset, copied by the kernel into a
    // plain file target when the running position is on a sector boundary and the run is
    // large. Answers the bytes copied (the offset of Fd moves on by as many); fewer than
    // Count when the kernel copy is not possible here or the file ended, the caller then goes
    // on reading; -1 on an input/output error.
    std::int64_t CopyFromFile(int Fd, std::int64_t Count);
    void WriteZeroBytes(std::int64_t Count);
    void WriteZeroSectors(std::uint32_t Count);
    // Zero sectors up to Target (nothing when the running sector is already there).
    void PadToLba(std::uint32_t Target);
    // Zero bytes up to the next sector boundary; answers their number.
    std::uint32_t PadToSector();
    // Writes what is buffered and gives a file ending in a hole its full size. Raises
    // EWriteError when the stream takes fewer bytes than offered.
    void Flush();

private:
    void Append(std::span<const std::uint8_t> Bytes);
    void FlushBuffer();

    TStream& FStream;
    std::uint32_t FLba;
    std::int64_t FPosition = 0;
    bool FSkipZeroRuns;
    bool FHolePending = false;
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::size_t FFilled = 0;
    // The target's descriptor while the kernel may copy into it; -1 once it refused.
    int FKernelCopyTarget = -1;
    // The target's descriptor when it is a file, written out to the disk as it grows.
    int FFileTarget = -1;
    TEarlyWriteback FWriteback;
};

} // namespace pelvor
