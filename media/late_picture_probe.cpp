#include "media/late_picture_probe.h"

#include <algorithm>
#include <cstdint>

namespace pelvor {
namespace {

// Past the default window of a few seconds: two pictures of a stream showing one every half
// minute. The bytes bound the read where the stream never shows a picture at all (a radio
// recording's empty picture stream).
constexpr std::int64_t kLatePictureWindow = std::int64_t(60) * AV_TIME_BASE;
constexpr std::int64_t kLatePictureBytes = std::int64_t(64) << 20;

bool LacksPictureSize(const AVStream* stream) {
    const AVCodecParameters& par = *stream->codecpar;
    return par.codec_type == AVMEDIA_TYPE_VIDEO &&
           !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
           (par.width <= 0 || par.height <= 0);
}

} // namespace

bool PictureSizeUnknown(const AVFormatContext& context) {
    return std::any_of(context.streams, context.streams + context.nb_streams, LacksPictureSize);
}

void WidenProbeWindow(AVFormatContext& context) {
    context.max_analyze_duration = std::max(context.max_analyze_duration, kLatePictureWindow);
    context.probesize = std::max(context.probesize, kLatePictureBytes);
}

} // namespace pelvor
