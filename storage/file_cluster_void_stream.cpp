/*
 * Stands in for a cluster stream while moving no data: reads, writes and seeks only change a
 * position and a size. Writes raise the size, and reads and seeks stay within it. The cluster is
 * registered with, but its members are never opened here.
 */
#include "storage/file_cluster_void_stream.h"

#include <algorithm>

#include "storage/file_cluster.h"

namespace pelvor {

TFileClusterVoidStream::TFileClusterVoidStream(TFileCluster* aFileCluster, bool aOwned)
    : FFileCluster(aFileCluster), FOwned(aOwned) {
    FFileCluster->SetStream(this);
}

TFileClusterVoidStream::~TFileClusterVoidStream() {
    if (FFileCluster->Stream() == this) FFileCluster->SetStream(nullptr);
    if (FOwned) delete FFileCluster;
}

std::int32_t TFileClusterVoidStream::Read(void*, std::int32_t Count) {
    // At position 90 of 100, a request for 32 answers 10. The caller's buffer is left untouched.
    const std::int64_t n = std::min<std::int64_t>(Count, FSize - FPosition);
    if (n <= 0) return 0;
    FPosition += n;
    return static_cast<std::int32_t>(n);
}

std::int32_t TFileClusterVoidStream::Write(const void*, std::int32_t Count) {
    if (Count <= 0) return 0;
    FPosition += Count;
    FSize = std::max(FSize, FPosition);
    return Count;
}

std::int64_t TFileClusterVoidStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    switch (Origin) {
    case TSeekOrigin::soBeginning:
        FPosition = Offset;
        break;
    case TSeekOrigin::soCurrent:
        FPosition += Offset;
        break;
    case TSeekOrigin::soEnd:
        FPosition = FSize + Offset;
        break;
    }
    FPosition = std::clamp<std::int64_t>(FPosition, 0, FSize);
    return FPosition;
}

} // namespace pelvor
