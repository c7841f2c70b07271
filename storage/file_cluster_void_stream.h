// A stream over a file cluster that stores nothing and only measures size and position.
#pragma once

#include "storage/stream.h"

namespace pelvor {

class TFileCluster;

class TFileClusterVoidStream : public TStream {
public:
    // Starts empty whatever the cluster holds; with aOwned the stream frees the cluster.
    TFileClusterVoidStream(TFileCluster* aFileCluster, bool aOwned);
    ~TFileClusterVoidStream() override;
    TFileClusterVoidStream(const TFileClusterVoidStream&) = delete;
    TFileClusterVoidStream& operator=(const TFileClusterVoidStream&) = delete;

    // Counts the bytes a read would give; the buffer is left untouched.
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t NewSize) override { FSize = NewSize < 0 ? 0 : NewSize; }
    std::int64_t GetSize() override { return FSize; }

    TFileCluster& FileCluster() const { return *FFileCluster; }
    bool Owned() const { return FOwned; }

private:
    TFileCluster* FFileCluster;
    bool FOwned;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
};

} // namespace pelvor
