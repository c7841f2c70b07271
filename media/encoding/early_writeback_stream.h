// The output file of an encode, asking the kernel to start writing it to the disk as it
// grows: the sync that makes the finished file durable (platform::AtomicOutput) then finds
// little left to write, where a fast stream copy would wait on all of it at the end.
#pragma once

#include <cstdint>
#include <memory>

#include "storage/early_writeback.h"
#include "storage/stream.h"
#include "storage/zel_file_stream.h"

namespace pelvor {

class TEarlyWritebackStream : public TStream {
public:
    explicit TEarlyWritebackStream(std::unique_ptr<TZelFileStream> file) : FFile(std::move(file)) {}

    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t NewSize) override { FFile->SetSize(NewSize); }
    std::int64_t GetSize() override { return FFile->GetSize(); }

private:
    std::unique_ptr<TZelFileStream> FFile;
    std::int64_t FPosition = 0;
    TEarlyWriteback FWriteback;
};

} // namespace pelvor
