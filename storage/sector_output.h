// The image writer's output: sectors written strictly in order into a stream, with the
// running sector number the layout refers to.
//
// Writes are gathered into a large buffer so that a tree of many small structures does not
// cost one system call each. With SkipZeroRuns (a plain file as target) a run of zero
// sectors becomes a hole instead of written zeros, so a sparse source stays sparse.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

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
    std::vector<std::uint8_t> FBuffer;
};

} // namespace pelvor
