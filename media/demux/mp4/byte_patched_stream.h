// A read-only view of a stream in which a few bytes read differently: repaired fields of a
// damaged index, so a demuxer reads the file as its writer meant it without a byte of the
// file being changed. Stretches of one byte each may follow the file's end, for data the
// index names but the file lost: each reads as its track's silence.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "media/demux/mp4/mp4_patches.h"
#include "storage/stream.h"

namespace pelvor {

class TBytePatchedStream : public TStream {
public:
    // The bytes of `patches` read in place of the source's, shared with whoever found them.
    TBytePatchedStream(std::unique_ptr<TStream> source,
                       std::shared_ptr<const TMp4PatchRanges> patches);

    // `length` bytes more after the end, each reading as `fill`.
    void AddTail(std::int64_t length, std::uint8_t fill);

    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    // The view only reads.
    std::int32_t Write(const void*, std::int32_t) override { return -1; }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t) override { throw EWriteError("a patched view only reads"); }
    std::int64_t GetSize() override { return FTailEnd; }

private:
    std::unique_ptr<TStream> FSource;
    std::int64_t FSourceSize;
    std::int64_t FTailEnd; // the view's size
    // The stretches after the file's end by where each ends, with the byte it reads as.
    std::map<std::int64_t, std::uint8_t> FTail;
    std::int64_t FPosition = 0;
    std::shared_ptr<const TMp4PatchRanges> FPatches;
};

} // namespace pelvor
