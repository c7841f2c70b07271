#include "media/encoding/picture_format_bridge.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace pelvor {

TPictureFormatBridge::TPictureFormatBridge() : FFrame(av_frame_alloc()) {}

TPictureFormatBridge::~TPictureFormatBridge() {
    sws_freeContext(FScaler);
}

const AVFrame* TPictureFormatBridge::Convert(const AVFrame& decoded, AVPixelFormat format) {
    const auto source = static_cast<AVPixelFormat>(decoded.format);
    if (!FFrame || decoded.width <= 0 || decoded.height <= 0 || format == AV_PIX_FMT_NONE)
        return nullptr;
    FScaler = sws_getCachedContext(FScaler, decoded.width, decoded.height, source, decoded.width,
                                   decoded.height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!FScaler) return nullptr;
    if (FFrame->width != decoded.width || FFrame->height != decoded.height ||
        FFrame->format != format) {
        av_frame_unref(FFrame.get());
        FFrame->width = decoded.width;
        FFrame->height = decoded.height;
        FFrame->format = format;
        if (av_frame_get_buffer(FFrame.get(), 0) < 0) {
            av_frame_unref(FFrame.get());
            return nullptr;
        }
    }
    // The encoder may still hold the previous picture by reference: write into new memory.
    if (av_frame_make_writable(FFrame.get()) < 0) return nullptr;
    if (sws_scale(FScaler, decoded.data, decoded.linesize, 0, decoded.height, FFrame->data,
                  FFrame->linesize) != decoded.height)
        return nullptr;
    FFrame->sample_aspect_ratio = decoded.sample_aspect_ratio;
    return FFrame.get();
}

} // namespace pelvor
