// Feeds arbitrary bytes to the image reader as a disc session starting at sector 0, then
// reads every file found the way a caller would: through its media stream, to its end, within
// a byte budget per input.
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

// Bytes all files of one input may give: enough for every file of a small image, small
// enough that one input costs little time.
constexpr std::int64_t kReadBudget = 32 << 20;

// Reads a file to its end through its media stream. A stream that gives more bytes than the
// file's size, or does not end where the file does, is a finding.
void ReadFile(const TFileEntry& file, TStream& medium, std::int64_t& budget) {
    std::unique_ptr<TStream> stream = file.GetMediaReadStream(&medium);
    if (!stream) return;
    static std::vector<std::uint8_t> buffer(1 << 16);
    std::int64_t left = std::max<std::int64_t>(file.Size(), 0);
    while (left > 0 && budget > 0) {
        const auto asked = static_cast<std::int32_t>(
            std::min<std::int64_t>({left, budget, static_cast<std::int64_t>(buffer.size())}));
        const std::int32_t got = stream->Read(buffer.data(), asked);
        if (got > asked) __builtin_trap();
        if (got <= 0) return; // damaged: an input/output error or an early end
        left -= got;
        budget -= got;
    }
    if (left == 0 && stream->Read(buffer.data(), 1) > 0) __builtin_trap();
}

void ReadFiles(const TDirEntry& dir, TStream& medium, std::int64_t& budget) {
    for (std::int32_t i = 0; i < dir.FileCount() && budget > 0; ++i)
        ReadFile(dir.GetFileList(i), medium, budget);
    for (std::int32_t i = 0; i < dir.DirCount() && budget > 0; ++i)
        ReadFiles(dir.GetDirList(i), medium, budget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputStream medium(data, size);
    for (const bool videoOnly : {false, true}) {
        TImageTree tree;
        tree.rfs_OnlyVideoDvdFiles = videoOnly;
        std::int64_t budget = kReadBudget;
        if (tree.ReadFileSystem(&medium, 0) || tree.TotalFilecount() > 0)
            ReadFiles(tree.rootdir(), medium, budget);
    }
    return 0;
}
