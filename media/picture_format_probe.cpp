#include "media/picture_format_probe.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "picture/core/av_owners.h"

namespace pelvor {
namespace {

// The decoder's picture for one packet; a decoder that holds pictures back is drained.
bool DecodeOnePicture(AVCodecContext& context, const AVPacket& packet, AVFrame& frame) {
    if (avcodec_send_packet(&context, &packet) < 0) return false;
    if (avcodec_receive_frame(&context, &frame) == 0) return true;
    avcodec_send_packet(&context, nullptr);
    return avcodec_receive_frame(&context, &frame) == 0;
}

// A decoder copies colour codes from the stream's headers as they stand, so a frame's field
// may hold a number its enumeration does not name. The field is read as the integer it is
// stored as, and only a code below `count` that FFmpeg names is taken.
template <typename T>
void FillUnknown(T& field, T unknown, const T& learnt, int count, const char* (*name)(T)) {
    static_assert(sizeof(T) == sizeof(int));
    int code = 0;
    std::memcpy(&code, &learnt, sizeof code);
    if (field == unknown && code >= 0 && code < count && name(static_cast<T>(code)))
        field = static_cast<T>(code);
}

} // namespace

bool FillPictureFormat(AVCodecParameters& par, const AVPacket& packet) {
    const AVCodec* codec = avcodec_find_decoder(par.codec_id);
    if (!codec) return false;
    const TAvCodecContextPtr context(avcodec_alloc_context3(codec));
    const TAvFramePtr frame(av_frame_alloc());
    if (!context || !frame || avcodec_parameters_to_context(context.get(), &par) < 0) return false;
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0 ||
        !DecodeOnePicture(*context, packet, *frame) || frame->format < 0)
        return false;
    par.format = frame->format;
    // As FFmpeg's stream-info step, the pictures' own size stands over the container's.
    par.width = frame->width;
    par.height = frame->height;
    FillUnknown(par.color_range, AVCOL_RANGE_UNSPECIFIED, frame->color_range, AVCOL_RANGE_NB,
                av_color_range_name);
    FillUnknown(par.color_space, AVCOL_SPC_UNSPECIFIED, frame->colorspace, AVCOL_SPC_NB,
                av_color_space_name);
    FillUnknown(par.color_primaries, AVCOL_PRI_UNSPECIFIED, frame->color_primaries, AVCOL_PRI_NB,
                av_color_primaries_name);
    FillUnknown(par.color_trc, AVCOL_TRC_UNSPECIFIED, frame->color_trc, AVCOL_TRC_NB,
                av_color_transfer_name);
    FillUnknown(par.chroma_location, AVCHROMA_LOC_UNSPECIFIED, frame->chroma_location,
                AVCHROMA_LOC_NB, av_chroma_location_name);
    return true;
}

} // namespace pelvor
