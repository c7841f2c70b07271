/*
 * Cuts a stream held in memory into frames, once with an IParser and once with libavcodec's
 * parser, and records position, size and stream properties of each frame in the same struct. The
 * two lists can then be compared directly, and the output operator makes a difference readable.
 * Both functions feed the bytes in pieces, so frames that cross a piece boundary are covered, and
 * then call the parser without input until it gives out nothing more.
 */
#include "tests/media/audio_frame_cutting.h"

#include <algorithm>
#include <vector>

#include "picture/core/av_owners.h"

namespace pelvor::test {

std::ostream& operator<<(std::ostream& out, const CutAudioFrame& frame) {
    // std::hex stays set on a stream, so std::dec has to follow the layout, or the later numbers
    // and the caller's own output would be in hex.
    return out << "{pos " << frame.pos << ", size " << frame.size << ", " << frame.sample_rate
               << " Hz, " << frame.channels << " ch, layout 0x" << std::hex << frame.layout
               << std::dec << ", " << frame.frame_size << " samples, " << frame.bit_rate
               << " bit/s}";
}

// piece must be above zero, since the outer loop advances by it. 10 bytes in pieces of 4 are fed
// as 4, 4 and 2.
std::vector<CutAudioFrame> CutWithParser(IParser& parser, const std::string& bytes, int piece) {
    std::vector<CutAudioFrame> frames;
    // To be called right after Parse, while pos and stream_info still describe the frame just
    // returned.
    const auto take = [&](int out_size) {
        const TParsedStreamInfo info = parser.stream_info();
        frames.push_back({parser.pos(), out_size, info.sample_rate, info.channels,
                          info.channel_layout, info.frame_size, info.bit_rate});
    };
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const int total = static_cast<int>(bytes.size());
    for (int at = 0; at < total; at += piece) {
        const int length = std::min(piece, total - at);
        for (int used = 0; used < length;) {
            const std::uint8_t* out = nullptr;
            int out_size = 0;
            const int n = parser.Parse(data + at + used, length - used, &out, &out_size,
                                       AV_NOPTS_VALUE, AV_NOPTS_VALUE, used == 0 ? at : -1);
            if (out_size > 0) take(out_size);
            // A call may return a frame without using input, so that alone does not end the piece.
            // With neither input used nor a frame returned the loop would not end, so the rest of
            // the piece is given up.
            if (n <= 0 && out_size == 0) break;
            used += std::max(n, 0);
        }
    }
    for (;;) {
        const std::uint8_t* out = nullptr;
        int out_size = 0;
        parser.Parse(nullptr, 0, &out, &out_size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, -1);
        if (out_size == 0) break;
        take(out_size);
    }
    return frames;
}

std::vector<CutAudioFrame> CutWithLavc(AVCodecID codec, const std::string& bytes, int piece) {
    const TAvParserPtr parser(av_parser_init(codec));
    const TAvCodecContextPtr context(avcodec_alloc_context3(nullptr));
    context->codec_id = codec;
    context->bit_rate = 0; // else the default rate stands for one the parser found
    std::vector<CutAudioFrame> frames;
    const auto take = [&](int out_size) {
        // The mask is valid just for the native order; for other orders the union holds something
        // else, so 0 is recorded.
        const std::uint64_t layout =
            context->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? context->ch_layout.u.mask : 0;
        frames.push_back({parser->frame_offset, out_size, context->sample_rate,
                          context->ch_layout.nb_channels, layout, parser->duration,
                          context->bit_rate});
    };
    // FFmpeg's parsers read ahead into the input's padding.
    std::vector<std::uint8_t> padded(bytes.begin(), bytes.end());
    // resize fills the padding with zeros. total stays at the size without it, so the padding is
    // not fed as data.
    padded.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    const std::uint8_t* data = padded.data();
    const int total = static_cast<int>(bytes.size());
    for (int at = 0; at < total; at += piece) {
        const int length = std::min(piece, total - at);
        for (int used = 0; used < length;) {
            std::uint8_t* out = nullptr;
            int out_size = 0;
            const int n =
                av_parser_parse2(parser.get(), context.get(), &out, &out_size, data + at + used,
                                 length - used, AV_NOPTS_VALUE, AV_NOPTS_VALUE, at);
            if (out_size > 0) take(out_size);
            used += n;
        }
    }
    // An empty input tells av_parser_parse2 that the stream has ended, and it hands out what it
    // held back.
    for (;;) {
        std::uint8_t* out = nullptr;
        int out_size = 0;
        av_parser_parse2(parser.get(), context.get(), &out, &out_size, nullptr, 0, AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, -1);
        if (out_size == 0) break;
        take(out_size);
    }
    return frames;
}

} // namespace pelvor::test
