#include "media/encoding/repeated_sound.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/common.h>
}

#include "foundation/log.h"

namespace pelvor {

double TRepeatedSound::Trim(double start, double length, double held_end) {
    // Units stamped alike tell no time of their own (a stream stamped once): they follow.
    const bool stamped_alike = start == Flast_start;
    Flast_start = start;
    const double overlap = std::isnan(Fgiven_end) || stamped_alike
                               ? 0
                               : std::min({Fgiven_end - start, held_end - start, length});
    const bool at_seam = AtSeam(start, length, Fgiven_end);
    const double end = start + length;
    Fgiven_end = std::isnan(Fgiven_end) ? end : std::max(Fgiven_end, end);
    Flast_length = length;
    if (!Repeats(overlap, length)) return 0;
    if (!at_seam) Count(start, overlap);
    return overlap;
}

// A unit `length` long starts the part after a seam (at most half of it before the seam: a
// clip's first sound may lead its pictures by part of a frame), and the sound given ends past
// the seam by no more than its last unit: that unit is its part's last, run past the part's
// pictures, and the next part's sound lies over it as it does at every seam of parts made
// apart. No repeat: what lies twice is cut as any overlap is, and nothing said.
bool TRepeatedSound::AtSeam(double start, double length, double given_end) const {
    const double lead = std::max(length / 2, kRoundingSeconds);
    return std::ranges::any_of(Fseams, [&](double seam) {
        return seam <= start + lead && given_end > seam &&
               given_end - seam <= Flast_length + kRoundingSeconds;
    });
}

bool TRepeatedSound::Place(AVPacket& pkt, ::AVRational time_base) {
    const std::int64_t first = pkt.dts != AV_NOPTS_VALUE ? pkt.dts : pkt.pts;
    if (first == AV_NOPTS_VALUE) return true;
    const std::int64_t placed =
        PlaceTicks(first, std::max<std::int64_t>(pkt.duration, 0), av_q2d(time_base));
    if (placed == kNoTick) return false;
    // A pts may lie far from its dts: the move saturates rather than wraps.
    const std::int64_t moved = av_sat_sub64(placed, first);
    if (pkt.pts != AV_NOPTS_VALUE) pkt.pts = av_sat_add64(pkt.pts, moved);
    if (pkt.dts != AV_NOPTS_VALUE) pkt.dts = av_sat_add64(pkt.dts, moved);
    return true;
}

std::int64_t TRepeatedSound::PlaceTicks(std::int64_t start, std::int64_t length, double tick) {
    if (Flast_start_ticks != kNoTick) {
        // Times are the source's: sums saturate rather than wrap.
        const std::int64_t overlap = std::clamp<std::int64_t>(
            std::min(av_sat_sub64(Fgiven_end_ticks, start), av_sat_sub64(Fheld_end_ticks, start)),
            0, length);
        if (length > 0 ? overlap > length - overlap : start < Flast_start_ticks) {
            if (!AtSeam(double(start) * tick, double(length) * tick,
                        double(Fgiven_end_ticks) * tick))
                Count(double(start) * tick, double(overlap) * tick);
            return kNoTick;
        }
        if (start < Flast_start_ticks) {
            Count(double(start) * tick, 0);
            start = std::max(Fgiven_end_ticks, av_sat_add64(Flast_start_ticks, 1));
        }
    }
    const std::int64_t end = av_sat_add64(start, length);
    // Lengths laid end to end from the last stretch the source lacks.
    const bool lacks = Fheld_end_ticks == kNoTick || av_sat_sub64(start, Fheld_end_ticks) >= length;
    Fheld_end_ticks = lacks ? end : av_sat_add64(Fheld_end_ticks, length);
    Flast_start_ticks = start;
    Flast_length = double(length) * tick;
    Fgiven_end_ticks = Fgiven_end_ticks == kNoTick ? end : std::max(Fgiven_end_ticks, end);
    return start;
}

void TRepeatedSound::Count(double at, double seconds) {
    if (Frepeats++ == 0) Ffirst_at = at;
    Frepeated_seconds += seconds;
}

void TRepeatedSound::Report(const std::string& stream) const {
    if (Frepeats == 0) return;
    AddLogFmt(LK_WARNING,
              "The sound of \"%s\" repeated itself %d times from %.3f s of the output on: "
              "%.3f s heard twice in the source were given once",
              stream, Frepeats, Ffirst_at, Frepeated_seconds);
}

} // namespace pelvor
