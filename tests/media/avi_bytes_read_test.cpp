// The bytes the AVI demuxer reads from a file, counted under it: an OpenDML file is read once,
// its "AVIX" parts' movi lists passed over at open as the first part's is.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "media/demux/avi/avi_demuxer.h"
#include "media/demux_source.h"
#include "tests/media/avi_fixtures.h"

namespace pelvor {
namespace avi_bytes_read_test {

// A file behind an AVIOContext that counts the bytes read from it.
class CountedFile {
public:
    explicit CountedFile(const std::filesystem::path& path)
        : FFile(std::fopen(path.c_str(), "rb")), FSize(std::filesystem::file_size(path)) {
        constexpr int kBuffer = 32 * 1024;
        FPb = avio_alloc_context(static_cast<std::uint8_t*>(av_malloc(kBuffer)), kBuffer, 0, this,
                                 Read, nullptr, Seek);
    }
    ~CountedFile() {
        if (FPb) av_freep(&FPb->buffer);
        avio_context_free(&FPb);
        if (FFile) std::fclose(FFile);
    }
    CountedFile(const CountedFile&) = delete;
    CountedFile& operator=(const CountedFile&) = delete;

    AVIOContext* pb() const { return FFile ? FPb : nullptr; }
    std::int64_t bytes_read() const { return FRead; }
    std::int64_t size() const { return FSize; }

private:
    static int Read(void* opaque, std::uint8_t* out, int size) {
        auto& self = *static_cast<CountedFile*>(opaque);
        const std::size_t got = std::fread(out, 1, std::size_t(size), self.FFile);
        self.FRead += std::int64_t(got);
        return got ? int(got) : AVERROR_EOF;
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto& self = *static_cast<CountedFile*>(opaque);
        if (whence == AVSEEK_SIZE) return self.FSize;
        if (whence != SEEK_SET || std::fseek(self.FFile, long(offset), SEEK_SET) != 0)
            return AVERROR(EINVAL);
        return offset;
    }

    std::FILE* FFile;
    std::int64_t FSize;
    AVIOContext* FPb = nullptr;
    std::int64_t FRead = 0;
};

// Opening reads the headers and the indexes (a few hundred KiB here), not the data: the
// "AVIX" part's movi list was once walked chunk by chunk, a buffer a chunk (35 MiB). Reading
// every packet then reads each byte once.
TEST(AviBytesRead, OpenDmlFileIsReadOnce) {
    CountedFile file(test::OpenDmlFixture());
    ASSERT_NE(file.pb(), nullptr);
    AVFormatContext* context = avformat_alloc_context();
    ASSERT_NE(context, nullptr);
    context->pb = file.pb();
    const std::unique_ptr<IOwnDemuxer> demuxer = kAviInputFormat.create();
    ASSERT_EQ(demuxer->ReadHeader(*context, TDemuxOpenRequest{}), 0);
    const std::int64_t read_at_open = file.bytes_read();
    EXPECT_LT(read_at_open, 2 << 20);
    AVPacket* packet = av_packet_alloc();
    std::int64_t payload_bytes = 0;
    while (demuxer->ReadPacket(*context, *packet) == 0) {
        payload_bytes += packet->size;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_free_context(context);
    EXPECT_GT(payload_bytes, file.size() * 99 / 100);
    EXPECT_LE(file.bytes_read(), file.size() + read_at_open);
}

} // namespace avi_bytes_read_test
} // namespace pelvor
