// A read-only view of a stream in which a few bytes read differently: repaired fields of a
// damaged index, so a demuxer reads the file as its writer meant it without a byte of the
// file being changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "storage/stream.h"

namespace pelvor {

class TBytePatchedStream : public TStream {
public:
    explicit TBytePatchedStream(std::unique_ptr<TStream> source) : FSource(std::move(source)) {}

    // From now on the byte at `position` reads as `value`.
    void Patch(std::int64_t position, std::uint8_t value) { FPatches[position] = value; }

    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    // The view only reads.
    std::int32_t Write(const void*, std::int32_t) override { return -1; }
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
        return FSource->Seek(Offset, Origin);
    }
    void SetSize(std::int64_t) override { throw EWriteError("a patched view only reads"); }
    std::int64_t GetSize() override { return FSource->GetSize(); }

private:
    std::unique_ptr<TStream> FSource;
    std::map<std::int64_t, std::uint8_t> FPatches;
};

} // namespace pelvor
