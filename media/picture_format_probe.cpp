#include "media/picture_format_probe.h"

#include <memory>

namespace pelvor {
namespace {

struct TProbeContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct TProbeFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// The decoder's picture for one packet; a decoder that holds pictures back is drained.
bool DecodeOnePicture(AVCodecContext& context, const AVPacket& packet, AVFrame& frame) {
    if (avcodec_send_packet(&context, &packet) < 0) return false;
    if (avcodec_receive_frame(&context, &frame) == 0) return true;
    avcodec_send_packet(&context, nullptr);
    return avcodec_receive_frame(&context, &frame) == 0;
}

template <typename T> void FillUnknown(T& field, T unknown, T learnt) {
    if (field == unknown) field = learnt;
}

} // namespace

bool FillPictureFormat(AVCodecParameters& par, const AVPacket& packet) {
    const AVCodec* codec = avcodec_find_decoder(par.codec_id);
    if (!codec) return false;
    const std::unique_ptr<AVCodecContext, TProbeContextFree> context(avcodec_alloc_context3(codec));
    const std::unique_ptr<AVFrame, TProbeFrameFree> frame(av_frame_alloc());
    if (!context || !frame || avcodec_parameters_to_context(context.get(), &par) < 0) return false;
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0 ||
        !DecodeOnePicture(*context, packet, *frame) || frame->format < 0)
        return false;
    par.format = frame->format;
    FillUnknown(par.color_range, AVCOL_RANGE_UNSPECIFIED, frame->color_range);
    FillUnknown(par.color_space, AVCOL_SPC_UNSPECIFIED, frame->colorspace);
    FillUnknown(par.color_primaries, AVCOL_PRI_UNSPECIFIED, frame->color_primaries);
    FillUnknown(par.color_trc, AVCOL_TRC_UNSPECIFIED, frame->color_trc);
    FillUnknown(par.chroma_location, AVCHROMA_LOC_UNSPECIFIED, frame->chroma_location);
    return true;
}

} // namespace pelvor
