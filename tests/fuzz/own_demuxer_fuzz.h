// One fuzz run of an own demuxer: open the bytes with that demuxer, read every packet, then
// seek by time, by byte and per stream with the packets after each. Read through, the
// packets hand out each byte of the file at most twice (an index naming a chunk again, or a
// chunk of another stream, gives nothing more): more is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/storage/storage_test_support.h"

namespace pelvor::test {

inline void FuzzOwnDemuxer(const std::uint8_t* data, std::size_t size, const char* file_name,
                           const char* format_name) {
    static const bool ready = (av_log_set_level(AV_LOG_QUIET), RegisterOwnItemTable(), true);
    (void)ready;
    constexpr int kMaxPackets = 2000; // keeps one input's run short

    TDemuxOpenRequest request;
    request.file_name = file_name;
    request.format_name = format_name;
    request.stream = std::make_unique<MemoryStream>(Bytes(data, data + size));
    std::unique_ptr<TDemuxSource> source;
    if (TDemuxSource::Open(std::move(request), source) != 0) return;

    TPacket packet;
    std::int64_t handed_out = 0;
    auto read = [&](int count) {
        for (int n = 0; n < count; ++n) {
            const int got = source->ReadPacket(packet);
            if (got == AVERROR_EOF) return;
            if (got >= 0) handed_out += packet->size;
        }
    };
    read(kMaxPackets);
    if (handed_out > 2 * std::int64_t(size)) {
        std::fprintf(stderr, "the packets hand out %lld bytes of a %zu-byte file\n",
                     static_cast<long long>(handed_out), size);
        std::abort();
    }
    const struct {
        int stream;
        std::int64_t target;
        int flags;
    } seeks[] = {
        {-1, 0, AVSEEK_FLAG_BACKWARD},
        {-1, std::int64_t(size) / 2, AVSEEK_FLAG_BYTE},
        {0, 1000, 0},
        {-1, INT64_MAX / 2, AVSEEK_FLAG_ANY},
        {int(source->streams().size()), -1000, AVSEEK_FLAG_BACKWARD},
    };
    for (const auto& seek : seeks) {
        source->Seek(seek.stream, seek.target, seek.flags);
        read(20);
    }
}

} // namespace pelvor::test
