/*
 * Scales a stated start and length to seconds and takes off the timeline's zero, trying the
 * stream's figures before the file's.
 */
#include "media/encoding/stated_picture_end.h"

#include <cmath>
#include <cstdint>

#include "media/input/ffmpeg_input_file.h"

namespace pelvor {

std::optional<double> StatedPictureEnd(const TExtAvStream& entry) {
    const auto* file = dynamic_cast<const TFFmpegInputFile*>(entry.owner);
    if (!file || !entry.St) return std::nullopt;
    const AVFormatContext* context = file->AVcontext();
    const double zero = file->timeline_zero();
    if (!context || !std::isfinite(zero) ||
        context->duration_estimation_method != AVFMT_DURATION_FROM_STREAM)
        return std::nullopt;
    // A length without a stated start runs from the timeline's zero, where the file starts.
    const auto end = [zero](std::int64_t start, std::int64_t length, double unit) {
        // A start of 90000, a length of 183600, a unit of 1/90000 and a zero of 1 s give 3.04 - 1
        // = 2.04 s.
        return start != AV_NOPTS_VALUE ? double(start + length) * unit - zero
                                       : double(length) * unit;
    };
    const AVStream& st = *entry.St;
    const double time_base = av_q2d(st.time_base);
    // AV_NOPTS_VALUE is negative, so an unknown duration fails this test too and leaves the file's
    // length to tell.
    if (st.duration > 0 && time_base > 0) return end(st.start_time, st.duration, time_base);
    if (context->duration > 0)
        return end(context->start_time, context->duration, 1.0 / AV_TIME_BASE);
    return std::nullopt;
}

} // namespace pelvor
