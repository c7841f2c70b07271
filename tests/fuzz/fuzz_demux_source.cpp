// Feeds arbitrary bytes through a demux source the way an input file uses one: probing,
// reading packets, and decoding each stream's packets through the decoder seam.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/codec_registry.h"
#include "media/codec_seam.h"
#include "media/demux_source.h"
#include "picture/core/av_owners.h"
#include "tests/storage/storage_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    // The comma expression makes this a static initialiser, so the log level is set once per
    // process, on the first input.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    constexpr int kMaxPackets = 300; // keeps one input's run short

    TDemuxOpenRequest request;
    request.file_name = "input";
    request.stream = std::make_unique<test::MemoryStream>(test::Bytes(data, data + size));
    std::unique_ptr<TDemuxSource> source;
    if (TDemuxSource::Open(std::move(request), source) != 0) return 0;

    std::vector<std::unique_ptr<IDecoder>> decoders;
    for (const AVStream* stream : source->streams()) {
        std::unique_ptr<IDecoder> decoder;
        OpenDecoder(FindDecoderById(stream->codecpar->codec_id), *stream->codecpar,
                    stream->time_base, {"threads=1"}, decoder);
        // Pushed even when null, so that a decoder's position equals its stream's index.
        decoders.push_back(std::move(decoder));
    }
    const TAvFramePtr frame(av_frame_alloc());
    auto drain = [&](IDecoder& decoder) {
        // Ends at the first status other than DECSTAT_DATA; the one frame is reused throughout.
        while (decoder.ReceiveFrame(frame.get()) == DECSTAT_DATA) {
        }
    };
    TPacket packet;
    for (int n = 0; n < kMaxPackets; ++n) {
        const int result = source->ReadPacket(packet);
        if (result == AVERROR_EOF) break;
        // A failed read still uses up one of the 300 turns, so a source that keeps failing cannot
        // loop forever.
        if (result < 0) continue;
        const auto index = static_cast<std::size_t>(packet->stream_index);
        // The list covers the streams present after opening; a higher index, or a negative one
        // made huge by the cast, is skipped.
        if (index >= decoders.size() || !decoders[index]) continue;
        decoders[index]->SendPacket(packet.get());
        drain(*decoders[index]);
    }
    for (auto& decoder : decoders)
        if (decoder) {
            // The null packet marks the end of the stream, so frames the decoder still holds come
            // out.
            decoder->SendPacket(nullptr);
            drain(*decoder);
        }
    return 0;
}
