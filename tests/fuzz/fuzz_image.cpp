// Feeds arbitrary bytes to the image reader as a disc session starting at sector 0, then
// reads every file found the way a caller would: through its media stream, to its end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/image_tree.h"
#include "storage/stream.h"

namespace {

using namespace pelvor;

// The input as a read-only stream.
class InputStream : public TStream {
public:
    InputStream(const std::uint8_t* data, std::size_t size)
        : FData(data), FSize(static_cast<std::int64_t>(size)) {}
    std::int32_t Read(void* buffer, std::int32_t count) override {
        const std::int64_t n = std::clamp<std::int64_t>(FSize - FPos, 0, count);
        if (n > 0) std::memcpy(buffer, FData + FPos, static_cast<std::size_t>(n));
        FPos += n;
        return static_cast<std::int32_t>(n);
    }
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                  : origin == TSeekOrigin::soCurrent ? FPos
                                                                     : FSize;
        FPos = std::max<std::int64_t>(base + offset, 0);
        return FPos;
    }
    void SetSize(std::int64_t) override {}
    std::int64_t GetSize() override { return FSize; }

private:
    const std::uint8_t* FData;
    std::int64_t FSize;
    std::int64_t FPos = 0;
};

void ReadFiles(const TDirEntry& dir, TStream& medium) {
    std::vector<std::uint8_t> buffer(65536);
    for (std::int32_t i = 0; i < dir.FileCount(); ++i) {
        std::unique_ptr<TStream> stream = dir.GetFileList(i).GetMediaReadStream(&medium);
        if (!stream) continue;
        // Sizes come from the input: read a bounded amount, from the start and the end.
        stream->Read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        stream->Seek(-4096, TSeekOrigin::soEnd);
        stream->Read(buffer.data(), 4096);
    }
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        ReadFiles(dir.GetDirList(i), medium);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputStream medium(data, size);
    for (const bool videoOnly : {false, true}) {
        TImageTree tree;
        tree.rfs_OnlyVideoDvdFiles = videoOnly;
        if (tree.ReadFileSystem(&medium, 0) || tree.TotalFilecount() > 0)
            ReadFiles(tree.rootdir(), medium);
    }
    return 0;
}
