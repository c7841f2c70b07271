// Feeds arbitrary packets to the DVD and Blu-ray (PGS) bitmap subtitle decoders through a
// multimedia stream, then scales, resizes and duplicates every subtitle that comes out.
//
// Input: one byte of settings (bit 0: PGS instead of DVD, bit 1: only forced subtitles), two
// bytes choosing the frame size to scale to, one the resize factor; then the elementary
// stream, cut into packets by the codec's own framing: a DVD sub-picture starts with its
// 16-bit size, a PGS display set runs up to its end segment.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/byte_order.h"
#include "media/av_owners.h"
#include "media/streams/multimedia_stream.h"

namespace {

using namespace pelvor;

constexpr std::uint8_t kPgsEndSegment = 0x80;
constexpr std::int64_t kMaxScaledArea = std::int64_t(1) << 24; // keeps one input's memory small
constexpr int kMaxPackets = 200;

// The next packet's size at the reader's position.
std::size_t NextPacketSize(std::span<const std::uint8_t> data, std::size_t position, bool pgs) {
    ByteReader reader(data, position);
    const std::size_t left = data.size() - position;
    if (!pgs) return std::clamp<std::size_t>(reader.BE16(), 1, left);
    while (reader.Remaining() > 0) {
        const std::uint8_t type = reader.U8();
        const std::uint16_t length = reader.BE16();
        reader.Skip(std::min<std::size_t>(length, reader.Remaining()));
        if (type == kPgsEndSegment) break;
    }
    return reader.ok() ? reader.Position() - position : left;
}

// The area the rectangles take once scaled to the target frame, so that a tiny source
// frame does not blow a large rectangle up beyond memory.
std::int64_t ScaledArea(const TAVSubtitle& subtitle, const TAVSubtitle& target, double factor) {
    if (subtitle.render_width <= 0 || subtitle.render_height <= 0) return 0;
    const double fx = double(target.render_width) / subtitle.render_width * factor;
    const double fy = double(target.render_height) / subtitle.render_height * factor;
    double area = 0;
    for (std::uint32_t i = 0; i < subtitle.num_rects; ++i)
        area += (subtitle.rects[i]->w * fx + 2) * (subtitle.rects[i]->h * fy + 2);
    return area > double(kMaxScaledArea) ? kMaxScaledArea + 1 : std::int64_t(area);
}

void Exercise(const TAVSubtitle& decoded, int width, int height, double factor) {
    TAVSubtitle copy;
    decoded.duplicate(copy);
    TAVSubtitle scaled;
    scaled.render_width = width;
    scaled.render_height = height;
    if (ScaledArea(copy, scaled, factor) <= kMaxScaledArea) {
        copy.scale(scaled);
        for (std::uint32_t i = 0; i < scaled.num_rects; ++i) {
            AVSubtitleRect resized{};
            RectResize(resized, *scaled.rects[i], factor, factor);
            // A reused destination: its indices are too small for the new geometry.
            resized.w += 3;
            resized.h += 1;
            RectResize(resized, *copy.rects[i]);
            RectFree(resized);
        }
    }
    copy.empty();
    copy.eval_buffer_size();
    copy.compare(copy.timestamp + 1);
    scaled.free_rect();
    copy.free_rect();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    const std::span<const std::uint8_t> input(data, size);
    ByteReader header(input);
    const std::uint8_t settings = header.U8();
    const int width = 64 + 8 * header.U8();
    const int height = 48 + 8 * header.U8();
    const double factor = 0.25 * (1 + (header.U8() & 15));
    if (!header.ok()) return 0;
    const bool pgs = settings & 1;

    const TAvFormatContextPtr context(avformat_alloc_context());
    AVStream* st = avformat_new_stream(context.get(), nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    st->codecpar->codec_id = pgs ? AV_CODEC_ID_HDMV_PGS_SUBTITLE : AV_CODEC_ID_DVD_SUBTITLE;
    st->codecpar->width = 720;
    st->codecpar->height = 576;
    st->time_base = {1, 90000};
    {
        TMultimediaStream stream(st);
        stream.set_only_forced_sub(settings & 2);
        std::size_t position = header.Position();
        for (int n = 0; n < kMaxPackets && position < size; ++n) {
            const std::size_t length = NextPacketSize(input, position, pgs);
            TPacket packet;
            if (!packet.av_alloc(int(length), true)) break;
            std::copy_n(data + position, length, packet->data);
            packet->pts = packet->dts = std::int64_t(n) * 3600;
            position += length;
            if (stream.process(*packet.get(), st) != DECSTAT_DATA) continue;
            Exercise(stream.lock_params().stt, width, height, factor);
            stream.unlock_params();
        }
        TPacket end;
        stream.process(*end.get(), st);
        stream.close_decoders();
    }
    return 0;
}
