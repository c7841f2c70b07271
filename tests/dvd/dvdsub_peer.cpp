/*
 * Sends one subtitle rectangle through FFmpeg's encoder and muxer into a file, has spuunmux
 * extract it as a PNG, and turns that picture back into codes 0 to 3. The palette ties the two
 * ends together: the same 16 colours, in the same order, go to the encoder and to spuunmux, and
 * the first four serve the final colour matching. Each step reports failure as text, and the first
 * non-empty error ends the reading.
 */
#include "tests/dvd/dvdsub_peer.h"

#include <cstring>
#include <fstream>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "media/av_owners.h"
#include "media/still_picture_loader.h"
#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loaders.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {
namespace dvdsub_peer {

constexpr int kFrameWidth = 720, kFrameHeight = 576;

// data[1] holds the palette as 32-bit native-endian entries; memcpy reads one without assuming
// alignment, and the mask drops its alpha byte.
std::uint32_t RectColor(const AVSubtitleRect& rect, int code) {
    std::uint32_t value = 0;
    std::memcpy(&value, rect.data[1] + code * 4, 4);
    return value & 0xFFFFFF;
}

// The 16 colours of the disc palette as RRGGBB: the rectangle's four, then grey.
std::vector<std::uint32_t> DiscPalette(const AVSubtitleRect& rect) {
    std::vector<std::uint32_t> colors(16, 0x808080);
    for (int code = 0; code < 4; ++code)
        colors[std::size_t(code)] = RectColor(rect, code);
    return colors;
}

// Masking to 24 bits keeps the text at six digits, which with the terminator fit the buffer: 0xFF
// gives 0000ff.
std::string Hex(std::uint32_t color) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", color & 0xFFFFFF);
    return text;
}

std::string EncodeToProgramStream(const AVSubtitleRect& rect, const std::string& palette,
                                  const std::string& file) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec) return "no DVD sub-picture encoder";
    const TAvCodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = kFrameWidth;
    ctx->height = kFrameHeight;
    ctx->time_base = {1, 90000};
    // The encoder parses its palette while it opens, so the option has to be set before
    // avcodec_open2.
    av_opt_set(ctx->priv_data, "palette", palette.c_str(), 0);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return "the encoder does not open";
    AVSubtitleRect* rects[] = {const_cast<AVSubtitleRect*>(&rect)};
    AVSubtitle sub{};
    sub.num_rects = 1;
    sub.rects = rects;
    sub.end_display_time = 1000;
    std::vector<std::uint8_t> buffer(1 << 20);
    const int size = avcodec_encode_subtitle(ctx.get(), buffer.data(), int(buffer.size()), &sub);
    if (size <= 0) return "the encoder gave nothing";

    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "dvd", file.c_str()) < 0)
        return "no program stream muxer";
    const TAvOutputFilePtr owner(out);
    AVStream* st = avformat_new_stream(out, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    st->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
    st->time_base = {1, 90000};
    if (avio_open(&out->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) return "cannot write " + file;
    if (avformat_write_header(out, nullptr) < 0) return "the muxer refuses the stream";
    const TAvPacketPtr packet(av_packet_alloc());
    // The packet only borrows the buffer, so the buffer must outlive the write.
    packet->data = buffer.data();
    packet->size = size;
    // One second in; the rescale is needed because writing the header may change the stream's time
    // base.
    packet->pts = packet->dts = av_rescale_q(90000, {1, 90000}, st->time_base);
    packet->stream_index = 0;
    const int written = av_write_frame(out, packet.get());
    if (written < 0 || av_write_trailer(out) < 0) return "the muxer failed";
    return {};
}

} // namespace dvdsub_peer

// Sums the squared differences of the three low bytes: at most 3 * 255 * 255 = 195,075, well
// inside an int.
int ColorDistance(std::uint32_t a, std::uint32_t b) {
    int distance = 0;
    for (const int shift : {0, 8, 16}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        distance += d * d;
    }
    return distance;
}

PeerPicture LoadPeerPicture(const std::string& file) {
    PeerPicture result;
    RegisterPictureLoaders();
    TBitmap32 picture;
    const E_LOAD_RESULT loaded = LoadImageFile(&picture, nullptr, file, LM_FULLVIEW, {});
    // Cleared before the result is checked, so a failed load does it too.
    ClearImageLoaders();
    if (loaded != LOAD_SUCCESS) {
        result.error = "no picture " + file;
        return result;
    }
    result.width = picture.Width();
    result.height = picture.Height();
    for (int y = 0; y < result.height; ++y)
        result.pixels.insert(result.pixels.end(), picture.ScanLine(y),
                             picture.ScanLine(y) + result.width);
    return result;
}

// `folder` is joined to file names as it is, so it must end in a separator; it must also be
// absolute, because the stream's path is used after the cd.
PeerCodes ReadBackThroughSpuunmux(const AVSubtitleRect& rect, const std::string& folder) {
    using namespace dvdsub_peer;
    PeerCodes result;
    const std::vector<std::uint32_t> colors = DiscPalette(rect);
    std::string palette, palette_lines;
    for (std::uint32_t c : colors) {
        palette += (palette.empty() ? "" : ",") + Hex(c);
        palette_lines += Hex(c) + "\n";
    }
    const std::string stream = folder + "menu_sub.mpg";
    result.error = EncodeToProgramStream(rect, palette, stream);
    if (!result.error.empty()) return result;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // spuunmux reads it.
    std::ofstream(folder + "palette.rgb") << palette_lines;
    const Result extracted = RunPeer(
        "cd " + Quote(folder) + " && spuunmux -F PAL -f -p palette.rgb -o spu " + Quote(stream));
    if (extracted.Status != 0) {
        result.error = "spuunmux: " + extracted.Output;
        return result;
    }
    const PeerPicture picture = LoadPeerPicture(folder + "spu00000.png");
    if (!picture.error.empty()) {
        result.error = picture.error + ": " + extracted.Output;
        return result;
    }
    result.width = picture.width;
    result.height = picture.height;
    result.codes.resize(picture.pixels.size());
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x) {
            const std::uint32_t pixel = picture.pixels[std::size_t(y) * result.width + x];
            std::uint8_t code = 0;
            // A fully transparent pixel is code 0 whatever its colour; any other takes the nearest
            // of the first four colours, the lower code on a tie.
            if (pixel >> 24) {
                std::uint32_t best = ~0u;
                for (std::uint8_t c = 0; c < 4; ++c) {
                    const std::uint32_t distance = std::uint32_t(ColorDistance(pixel, colors[c]));
                    if (distance < best) best = distance, code = c;
                }
            }
            result.codes[std::size_t(y) * result.width + x] = code;
        }
    return result;
}

} // namespace pelvor::test
