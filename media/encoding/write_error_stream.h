// A stream that passes everything to the one it owns and remembers why the first write
// failed, so that an encode can tell a full disk from other failures after FFmpeg has turned
// every failed write into one generic error.
#pragma once

#include <memory>

#include "storage/stream.h"

namespace pelvor {

class TWriteErrorStream : public TStream {
public:
    explicit TWriteErrorStream(std::unique_ptr<TStream> inner) : FInner(std::move(inner)) {}

    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t NewSize) override { FInner->SetSize(NewSize); }
    std::int64_t GetSize() override { return FInner->GetSize(); }

    // errno of the first write that failed or fell short (EIO when the stream set none);
    // 0 while every write succeeded.
    int write_errno() const { return FWriteErrno; }

private:
    std::unique_ptr<TStream> FInner;
    int FWriteErrno = 0;
};

} // namespace pelvor
