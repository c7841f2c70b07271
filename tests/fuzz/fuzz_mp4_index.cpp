// Feeds arbitrary bytes to the MP4 index check as the demux source runs it before FFmpeg's
// reader opens an MP4 or MOV file, then reads the mended view through once, as the reader
// would. The check reads box headers and the movie box, never a healthy file's media data:
// reading more than the file twice over, or memory past a share of the file
// (peak_memory.h), is a finding, as is a view that reads on far past the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "media/demux/mp4/mp4_index_repair.h"
#include "media/ffmpeg_log.h"
#include "tests/fuzz/peak_memory.h"
#include "tests/storage/storage_test_support.h"

namespace {

// The input in memory, counting the bytes read from it.
class CountedInput : public pelvor::test::MemoryStream {
public:
    using MemoryStream::MemoryStream;
    std::int32_t Read(void* buffer, std::int32_t count) override {
        const std::int32_t got = MemoryStream::Read(buffer, count);
        if (got > 0) *FRead += got;
        return got;
    }
    std::shared_ptr<std::int64_t> FRead = std::make_shared<std::int64_t>(0);
};

// A mended view may add a tail of filler where the file was cut: at most as much again.
constexpr std::int64_t kViewSlack = 1 << 20;

void Fail(const char* what, std::int64_t found, std::int64_t most) {
    std::fprintf(stderr, "%s: %lld bytes, past its bound of %lld\n", what,
                 static_cast<long long>(found), static_cast<long long>(most));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    // The check says its repairs in the program's log unless the thread is quiet.
    static const TQuietFFmpegThread quiet;
    const test::PeakMemory memory;
    auto input = std::make_unique<CountedInput>(test::Bytes(data, data + size));
    const std::shared_ptr<std::int64_t> read = input->FRead;
    const auto repair = std::make_shared<const TMp4IndexRepair>(CheckMp4Index(*input));
    const auto file_size = static_cast<std::int64_t>(size);
    if (*read > 2 * file_size + kViewSlack) Fail("the check read", *read, 2 * file_size);
    const std::unique_ptr<TStream> view = ApplyMp4IndexRepair(std::move(input), repair);
    std::vector<std::uint8_t> piece(64 * 1024);
    std::int64_t viewed = 0;
    for (std::int32_t got = 0;
         (got = view->Read(piece.data(), static_cast<std::int32_t>(piece.size()))) > 0;) {
        viewed += got;
        if (viewed > 2 * file_size + kViewSlack) Fail("the view", viewed, 2 * file_size);
    }
    memory.Bound((256ll << 20) + 64 * file_size, "the check");
    return 0;
}
