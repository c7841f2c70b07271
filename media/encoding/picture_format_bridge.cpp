#include "media/encoding/picture_format_bridge.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "picture/core/pixel_format.h"

namespace pelvor {
namespace {

// Keeps `frame` (reused between calls) at the size and format given, with its own buffers.
bool ShapeFrame(AVFrame& frame, int width, int height, AVPixelFormat format) {
    if (frame.width != width || frame.height != height || frame.format != format) {
        av_frame_unref(&frame);
        frame.width = width;
        frame.height = height;
        frame.format = format;
        if (av_frame_get_buffer(&frame, 0) < 0) {
            av_frame_unref(&frame);
            return false;
        }
    }
    // The encoder may still hold the previous picture by reference: write into new memory.
    return av_frame_make_writable(&frame) >= 0;
}

// The encoder writes full-range samples: those of a full-range source pass as they are
// (libswscale takes only "J" layouts for full range), the others are widened.
void WriteFullRange(SwsContext* scaler, bool source_full) {
    int *inverse = nullptr, *table = nullptr;
    int source_range = 0, target_range = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler, &inverse, &source_range, &table, &target_range,
                                 &brightness, &contrast, &saturation) < 0)
        return;
    source_full |= source_range != 0;
    if (source_range == int(source_full) && target_range == 1) return;
    sws_setColorspaceDetails(scaler, inverse, source_full, table, 1, brightness, contrast,
                             saturation);
}

// The FFmpeg formats of the chain's rows that hold plain samples (no palettes, no hardware
// surfaces), ended by AV_PIX_FMT_NONE as FFmpeg's lists are.
std::vector<AVPixelFormat> ChainSampleFormats() {
    std::vector<AVPixelFormat> formats;
    for (int f = 0; f < kPixelFormatCount; ++f) {
        const TPixelFormatInformation& info = PixelFormatInfo(EPixelFormat(f));
        const auto format = static_cast<AVPixelFormat>(info.ff_pixfmt);
        if (format == AV_PIX_FMT_NONE || info.pixel_type == PT_PALETTE ||
            info.pixel_type == PT_HW || PixelFormatFromAV(format) != EPixelFormat(f))
            continue;
        formats.push_back(format);
    }
    formats.push_back(AV_PIX_FMT_NONE);
    return formats;
}

} // namespace

AVPixelFormat ChainFormatFor(AVPixelFormat encoder_format) {
    if (PixelFormatFromAV(encoder_format) != PFMT_NONE) return encoder_format;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(encoder_format);
    if (!descriptor) return AV_PIX_FMT_NONE;
    static const std::vector<AVPixelFormat> kChainFormats = ChainSampleFormats();
    const int has_alpha = (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    return avcodec_find_best_pix_fmt_of_list(kChainFormats.data(), encoder_format, has_alpha,
                                             nullptr);
}

TPictureFormatBridge::TPictureFormatBridge()
    : FFrame(av_frame_alloc()), FPlanar(av_frame_alloc()) {}

// Every 4 pixels of a line are 6 bytes: U, Y, Y, V, Y, Y.
const AVFrame* TPictureFormatBridge::Planar411(const AVFrame& packed) {
    if (!FPlanar || !ShapeFrame(*FPlanar, packed.width, packed.height, AV_PIX_FMT_YUV411P))
        return nullptr;
    const int groups = std::min((packed.width + 3) / 4, packed.linesize[0] / 6);
    for (int y = 0; y < packed.height; ++y) {
        const std::uint8_t* in = packed.data[0] + std::ptrdiff_t(packed.linesize[0]) * y;
        std::uint8_t* luma = FPlanar->data[0] + std::ptrdiff_t(FPlanar->linesize[0]) * y;
        std::uint8_t* u = FPlanar->data[1] + std::ptrdiff_t(FPlanar->linesize[1]) * y;
        std::uint8_t* v = FPlanar->data[2] + std::ptrdiff_t(FPlanar->linesize[2]) * y;
        for (int g = 0; g < groups; ++g, in += 6, luma += 4) {
            u[g] = in[0];
            luma[0] = in[1];
            luma[1] = in[2];
            v[g] = in[3];
            luma[2] = in[4];
            luma[3] = in[5];
        }
    }
    FPlanar->sample_aspect_ratio = packed.sample_aspect_ratio;
    FPlanar->color_range = packed.color_range;
    return FPlanar.get();
}

const AVFrame* TPictureFormatBridge::Convert(const AVFrame& decoded, AVPixelFormat format,
                                             AVColorRange range) {
    if (!FFrame || decoded.width <= 0 || decoded.height <= 0 || format == AV_PIX_FMT_NONE)
        return nullptr;
    const AVFrame* source = &decoded;
    if (decoded.format == AV_PIX_FMT_UYYVYY411 && !(source = Planar411(decoded))) return nullptr;
    const auto source_format = static_cast<AVPixelFormat>(source->format);
    // A cached context that no longer fits is freed by libswscale, also when it fails.
    FScaler.reset(sws_getCachedContext(FScaler.release(), source->width, source->height,
                                       source_format, source->width, source->height, format,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!FScaler || !ShapeFrame(*FFrame, source->width, source->height, format)) return nullptr;
    if (range == AVCOL_RANGE_JPEG)
        WriteFullRange(FScaler.get(), source->color_range == AVCOL_RANGE_JPEG);
    if (sws_scale(FScaler.get(), source->data, source->linesize, 0, source->height, FFrame->data,
                  FFrame->linesize) != source->height)
        return nullptr;
    FFrame->sample_aspect_ratio = source->sample_aspect_ratio;
    return FFrame.get();
}

} // namespace pelvor
