// Uncompressed pictures: AVI and QuickTime raw frames, disc-menu stills and the like. Every
// packet is copied into a frame buffer of its own through the picture layer's line copies, so
// a frame the caller keeps never changes.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <span>
#include <utility>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "foundation/byte_order.h"
#include "media/codecs/own_decoders.h"
#include "media/codecs/packet_frame_decoder.h"
#include "media/codecs/routed_decoder.h"
#include "media/ffmpeg_log.h"
#include "picture/convert/line_copies.h"
#include "picture/core/av_owners.h"

namespace pelvor {

namespace {

constexpr int kRawFrameAlign = 64; // line and buffer alignment of the frames handed out
constexpr std::uint32_t kRawQuickTimeTag = MKTAG('r', 'a', 'w', ' ');
// Tags of bottom-up DIBs: ours, and FFmpeg's AVI demuxer appends this text to the extradata.
constexpr std::uint32_t kBottomUpTag = MKTAG('T', 'O', 'P', 'D');
constexpr char kBottomUpTrailer[] = "BottomUp";
constexpr std::size_t kBottomUpTrailerBytes = sizeof kBottomUpTrailer; // with its 0

struct TRawTagFormat {
    std::uint32_t tag;
    AVPixelFormat format;
    bool chroma_swapped = false; // V plane before U
};

constexpr TRawTagFormat kRawTagFormats[] = {
    {MKTAG('I', '4', '2', '0'), AV_PIX_FMT_YUV420P},
    {MKTAG('I', 'Y', 'U', 'V'), AV_PIX_FMT_YUV420P},
    {MKTAG('Y', 'V', '1', '2'), AV_PIX_FMT_YUV420P, true},
    {MKTAG('Y', 'U', 'V', '9'), AV_PIX_FMT_YUV410P},
    {MKTAG('Y', 'V', 'U', '9'), AV_PIX_FMT_YUV410P, true},
    {MKTAG('P', '4', '2', '2'), AV_PIX_FMT_YUV422P},
    {MKTAG('V', '4', '2', '2'), AV_PIX_FMT_YUYV422},
    {MKTAG('Y', '4', '1', '1'), AV_PIX_FMT_UYYVYY411},
    {MKTAG('Y', '4', '1', 'B'), AV_PIX_FMT_YUV411P},
    {MKTAG('Y', '4', '2', 'B'), AV_PIX_FMT_YUV422P},
    {MKTAG('Y', '8', '0', '0'), AV_PIX_FMT_GRAY8},
    {MKTAG(' ', ' ', 'Y', '8'), AV_PIX_FMT_GRAY8},
    {MKTAG('G', 'R', 'E', 'Y'), AV_PIX_FMT_GRAY8},
    {MKTAG('Y', 'U', 'Y', '2'), AV_PIX_FMT_YUYV422},
    {MKTAG('Y', '4', '2', '2'), AV_PIX_FMT_YUYV422},
    {MKTAG('U', 'Y', 'V', 'Y'), AV_PIX_FMT_UYVY422},
    {MKTAG('H', 'D', 'Y', 'C'), AV_PIX_FMT_UYVY422},
    {MKTAG('2', 'v', 'u', 'y'), AV_PIX_FMT_UYVY422},
    {MKTAG('A', 'V', 'U', 'I'), AV_PIX_FMT_UYVY422},
    {MKTAG('R', 'G', 'B', 15), AV_PIX_FMT_RGB555LE},
    {MKTAG('B', 'G', 'R', 15), AV_PIX_FMT_BGR555LE},
    {MKTAG('R', 'G', 'B', 16), AV_PIX_FMT_RGB565LE},
    {MKTAG('B', 'G', 'R', 16), AV_PIX_FMT_BGR565LE},
};

} // namespace

AVPixelFormat RawVideoTagFormat(std::uint32_t tag, int bits) {
    if (tag != 0 && tag != kRawQuickTimeTag) {
        for (const TRawTagFormat& row : kRawTagFormats)
            if (row.tag == tag) return row.format;
        return AV_PIX_FMT_NONE;
    }
    const bool quicktime = tag == kRawQuickTimeTag;
    switch (bits) {
    case 4:
    case 8:
        return AV_PIX_FMT_PAL8;
    case 15:
        return AV_PIX_FMT_RGB555LE;
    case 16:
        return quicktime ? AV_PIX_FMT_BGR555LE : AV_PIX_FMT_RGB555LE;
    case 24:
        return quicktime ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGR24;
    case 32:
        return quicktime ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA;
    default:
        return AV_PIX_FMT_NONE;
    }
}

namespace {

// Whether the tag stores the planes of `format` with V before U.
bool TagSwapsChroma(std::uint32_t tag, AVPixelFormat format) {
    for (const TRawTagFormat& row : kRawTagFormats)
        if (row.tag == tag) return row.chroma_swapped && row.format == format;
    return false;
}

// The format of a stream that names none: by its tag, or by its bit depth for DIBs (tag 0)
// and QuickTime raw frames; an unknown tag is taken for planar 4:2:0.
AVPixelFormat RawFormatFromTag(std::uint32_t tag, int bits) {
    const AVPixelFormat format = RawVideoTagFormat(tag, bits);
    return format == AV_PIX_FMT_NONE && tag != 0 && tag != kRawQuickTimeTag ? AV_PIX_FMT_YUV420P
                                                                            : format;
}

bool HasBottomUpTrailer(const AVCodecParameters& parameters) {
    return parameters.extradata && parameters.extradata_size >= int(kBottomUpTrailerBytes) &&
           std::memcmp(parameters.extradata + parameters.extradata_size - kBottomUpTrailerBytes,
                       kBottomUpTrailer, kBottomUpTrailerBytes) == 0;
}

// The extradata without FFmpeg's bottom-up trailer.
std::span<const std::uint8_t> ExtradataBody(const AVCodecParameters& parameters) {
    if (!parameters.extradata || parameters.extradata_size <= 0) return {};
    const std::size_t trailer = HasBottomUpTrailer(parameters) ? kBottomUpTrailerBytes : 0;
    return {parameters.extradata, std::size_t(parameters.extradata_size) - trailer};
}

struct TRawVideoLayout {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    EPixelFormat picture_format = PFMT_NONE;
    int width = 0;
    int height = 0;
    bool studio_range = false;   // the format came from the tag: full-range YUV becomes studio
    bool bottom_up = false;      // lines are stored last first
    bool chroma_swapped = false; // YV12, YVU9: V before U
};

class TRawVideoDecoder : public TPacketFrameDecoder {
public:
    TRawVideoDecoder(const TRawVideoLayout& layout, const AVCodecParameters& parameters)
        : FLayout(layout), FSampleAspect(parameters.sample_aspect_ratio),
          FFieldOrder(parameters.field_order), FColorRange(parameters.color_range),
          FColorSpace(parameters.color_space), FColorPrimaries(parameters.color_primaries),
          FColorTransfer(parameters.color_trc) {
        // An AVI strf palette: RGB quads after the bitmap header.
        const std::span<const std::uint8_t> quads = ExtradataBody(parameters);
        if (layout.format == AV_PIX_FMT_PAL8)
            for (std::size_t i = 0; i < std::min(quads.size() / 4, FPalette.size()); ++i)
                FPalette[i] = 0xFF000000u | (LoadLE32(&quads[4 * i]) & 0xFFFFFFu);
    }

protected:
    int DecodePacket(const AVPacket& packet, AVFrame& frame) override {
        std::uint8_t* planes[4] = {};
        int linesizes[4] = {};
        const int result = LayOver(packet, planes, linesizes);
        if (result < 0) return result;

        if (const int r = GetFrameBuffer(frame); r < 0) return r;
        TZelPictureBase source;
        source.MapAvPicture(planes, linesizes, FLayout.width, FLayout.height,
                            FLayout.picture_format);
        TZelPictureBase picture = TZelPictureBase::FromAVFrame(frame);
        // Packed YUV lines hold whole pixel pairs even at an odd width; copy the last one.
        const TPixelFormatInformation& info = picture.infos();
        if (info.pixel_type == PT_PACKED)
            source.width = picture.width = RoundUpToBlock(FLayout.width, info.x_chroma_shift);
        const bool studio =
            FLayout.studio_range && CopyLinesToStudioRange(source, picture, 0, FLayout.height);
        if (!studio && !CopyLines(source, picture, 0, FLayout.height)) return AVERROR_BUG;

        if (FLayout.format == AV_PIX_FMT_PAL8) {
            std::size_t size = 0;
            const std::uint8_t* palette =
                av_packet_get_side_data(&packet, AV_PKT_DATA_PALETTE, &size);
            if (palette && size == AVPALETTE_SIZE) std::memcpy(FPalette.data(), palette, size);
            std::memcpy(frame.data[1], FPalette.data(), AVPALETTE_SIZE);
        }
        frame.key_frame = 1;
        frame.pict_type = AV_PICTURE_TYPE_I;
        frame.sample_aspect_ratio = FSampleAspect;
        frame.interlaced_frame =
            FFieldOrder != AV_FIELD_PROGRESSIVE && FFieldOrder != AV_FIELD_UNKNOWN;
        frame.top_field_first = FFieldOrder == AV_FIELD_TT || FFieldOrder == AV_FIELD_TB;
        frame.color_range = studio ? AVCOL_RANGE_MPEG : FColorRange;
        frame.colorspace = FColorSpace;
        frame.color_primaries = FColorPrimaries;
        frame.color_trc = FColorTransfer;
        return 0;
    }

private:
    // A frame of the stream's size and format over a buffer of its own. Buffers come from a
    // pool, as FFmpeg's decoders take theirs: a frame the caller keeps holds its buffer, one
    // released goes back, so pictures are not faulted into fresh memory every time.
    int GetFrameBuffer(AVFrame& frame) {
        if (!FPool) {
            int linesizes[4] = {};
            const int result = av_image_fill_linesizes(linesizes, FLayout.format,
                                                       FFALIGN(FLayout.width, kRawFrameAlign));
            if (result < 0) return result;
            std::ptrdiff_t aligned[4] = {};
            for (int p = 0; p < 4; ++p)
                FLinesizes[p] = int(aligned[p] = FFALIGN(linesizes[p], kRawFrameAlign));
            std::size_t sizes[4] = {};
            if (av_image_fill_plane_sizes(sizes, FLayout.format, FLayout.height, aligned) < 0)
                return AVERROR(EINVAL);
            std::size_t total = 0;
            for (std::size_t size : sizes)
                total += size;
            if (total > std::size_t(INT_MAX) - kRawFrameAlign) return AVERROR(EINVAL);
            FPool.reset(av_buffer_pool_init(total + kRawFrameAlign, av_buffer_alloc));
            if (!FPool) return AVERROR(ENOMEM);
        }
        frame.buf[0] = av_buffer_pool_get(FPool.get());
        if (!frame.buf[0]) return AVERROR(ENOMEM);
        frame.format = FLayout.format;
        frame.width = FLayout.width;
        frame.height = FLayout.height;
        const int result = av_image_fill_pointers(frame.data, FLayout.format, FLayout.height,
                                                  frame.buf[0]->data, FLinesizes);
        if (result < 0) return result;
        std::copy(std::begin(FLinesizes), std::end(FLinesizes), frame.linesize);
        frame.extended_data = frame.data;
        return 0;
    }

    // Points the planes into the packet as FFmpeg's rawvideo lays them out; single-plane
    // lines are padded to 4 bytes when the packet holds them so (DIBs). A packet shorter than
    // one picture is refused.
    int LayOver(const AVPacket& packet, std::uint8_t* planes[4], int linesizes[4]) const {
        const int height = FLayout.height;
        int result = av_image_fill_linesizes(linesizes, FLayout.format, FLayout.width);
        if (result < 0) return result;
        const int plane_count = av_pix_fmt_count_planes(FLayout.format);
        const std::int64_t padded = FFALIGN(std::int64_t(linesizes[0]), 4);
        if (plane_count == 1 && padded * height <= packet.size) linesizes[0] = int(padded);
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(FLayout.format);
        std::int64_t offset = 0;
        std::int64_t plane_heights[4] = {};
        for (int p = 0; p < plane_count; ++p) {
            const bool chroma = p == 1 || p == 2;
            plane_heights[p] = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
            offset += plane_heights[p] * linesizes[p];
        }
        if (offset > packet.size) return AVERROR_INVALIDDATA;
        offset = 0;
        for (int p = 0; p < plane_count; ++p) {
            planes[p] = packet.data + offset;
            offset += plane_heights[p] * linesizes[p];
            if (FLayout.bottom_up) {
                planes[p] += (plane_heights[p] - 1) * linesizes[p];
                linesizes[p] = -linesizes[p];
            }
        }
        if (FLayout.chroma_swapped) std::swap(planes[1], planes[2]);
        return 0;
    }

    TRawVideoLayout FLayout;
    ::AVRational FSampleAspect;
    AVFieldOrder FFieldOrder;
    AVColorRange FColorRange;
    AVColorSpace FColorSpace;
    AVColorPrimaries FColorPrimaries;
    AVColorTransferCharacteristic FColorTransfer;
    std::array<std::uint32_t, 256> FPalette{}; // FFmpeg's native ARGB, kept between packets
    TAvBufferPoolPtr FPool;
    int FLinesizes[4] = {};
};

int OpenRawVideoDecoder(const AVCodecParameters& parameters, ::AVRational packet_time_base,
                        const std::vector<std::string>& options,
                        std::unique_ptr<IDecoder>& decoder) {
    TRawVideoLayout layout;
    layout.width = parameters.width;
    layout.height = parameters.height;
    if (av_image_check_size(unsigned(layout.width), unsigned(layout.height), 0, nullptr) < 0)
        return AVERROR_INVALIDDATA;
    const std::uint32_t tag = parameters.codec_tag;
    const int bits = parameters.bits_per_coded_sample > 0 ? parameters.bits_per_coded_sample
                                                          : parameters.bits_per_raw_sample;
    layout.format = AVPixelFormat(parameters.format);
    if (layout.format == AV_PIX_FMT_NONE) {
        layout.format = RawFormatFromTag(tag, bits);
        layout.studio_range = true;
    }
    if (layout.format == AV_PIX_FMT_PAL8 && bits == 4 && (tag == 0 || tag == kRawQuickTimeTag)) {
        AvLog(nullptr, AV_LOG_ERROR, "Raw video: 4-bit palettised pictures are not supported");
        return AVERROR_PATCHWELCOME;
    }
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(layout.format);
    layout.picture_format = PixelFormatFromAV(layout.format);
    // Formats the picture layer has no row for stay with FFmpeg's own raw decoder.
    if (!desc || layout.picture_format == PFMT_NONE ||
        (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)))
        return OpenFFmpegDecoderOf("Raw video", parameters, packet_time_base, options, decoder);
    layout.bottom_up = tag == kBottomUpTag || HasBottomUpTrailer(parameters);
    layout.chroma_swapped = TagSwapsChroma(tag, layout.format);
    decoder = std::make_unique<TRawVideoDecoder>(layout, parameters);
    return 0;
}

} // namespace

const TOwnCodec kRawVideoDecoder{
    "Raw video", "Raw video frames", AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_RAWVIDEO, nullptr,
    nullptr,     OpenRawVideoDecoder};

} // namespace pelvor
