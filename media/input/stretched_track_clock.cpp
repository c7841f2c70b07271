#include "media/input/stretched_track_clock.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "media/demux/track_movie_agreement.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace pelvor {
namespace {

// The clock this rule mends is an MP4/MOV track's time scale, which counts the samples of
// its index; other readers count their index otherwise (an AVI's PCM track counts bytes),
// so their spans say nothing of a clock.
constexpr std::string_view kTrackClockedFormat = "mov,mp4,m4a,3gp,3g2,mj2";

bool KeepsTrackClocks(const AVFormatContext& context) {
    return context.iformat && context.iformat->name && context.iformat->name == kTrackClockedFormat;
}

// A track this much longer than the movie (and a second besides) cannot be a healthy one.
constexpr double kStretchFactor = 2;
constexpr double kStretchSlackSeconds = 1;

// The track's span in its own ticks (its samples' clock) from its sample index: first to last
// entry, and one entry's average duration for the last one.
std::optional<std::int64_t> IndexSpanTicks(AVStream& st) {
    const int count = avformat_index_get_entries_count(&st);
    if (count < 2) return std::nullopt;
    const AVIndexEntry* first = avformat_index_get_entry(&st, 0);
    const AVIndexEntry* last = avformat_index_get_entry(&st, count - 1);
    if (!first || !last || last->timestamp <= first->timestamp) return std::nullopt;
    const std::int64_t between = last->timestamp - first->timestamp;
    return between + between / (count - 1);
}

double TicksSeconds(std::int64_t ticks, ::AVRational time_base) {
    return static_cast<double>(ticks) * av_q2d(time_base);
}

bool StretchedPastMovie(double seconds, double movie) {
    return seconds > movie * kStretchFactor + kStretchSlackSeconds;
}

double MovieSeconds(const AVFormatContext& context) {
    return static_cast<double>(context.duration) / AV_TIME_BASE;
}

struct TTrackSpan {
    AVStream* stream;
    std::int64_t ticks;
    double seconds;
};

std::vector<TTrackSpan> TrackSpans(AVFormatContext& context) {
    std::vector<TTrackSpan> spans;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        AVStream& st = *context.streams[i];
        if (st.time_base.num <= 0 || st.time_base.den <= 0) continue;
        if (const auto ticks = IndexSpanTicks(st))
            spans.push_back({&st, *ticks, TicksSeconds(*ticks, st.time_base)});
    }
    return spans;
}

::AVRational Scaled(::AVRational value, ::AVRational factor) {
    return value.num > 0 && value.den > 0 ? av_mul_q(value, factor) : value;
}

// Gives the track the clock under which its samples span the movie.
void Rescale(TTrackSpan& span, double movie) {
    AVStream& st = *span.stream;
    ::AVRational micros_a_tick{};
    av_reduce(&micros_a_tick.num, &micros_a_tick.den, std::llround(movie * AV_TIME_BASE),
              span.ticks, INT32_MAX);
    const ::AVRational clock = av_mul_q(micros_a_tick, ::AVRational{1, AV_TIME_BASE});
    if (clock.num <= 0 || clock.den <= 0) return;
    AddLogFmt(LK_WARNING,
              "Damaged clock in stream %d: its samples span %.0f s of a %.3f s movie; the "
              "movie's duration sets its clock",
              st.index, span.seconds, movie);
    const ::AVRational speedup = av_div_q(st.time_base, clock);
    st.r_frame_rate = Scaled(st.r_frame_rate, speedup);
    st.avg_frame_rate = Scaled(st.avg_frame_rate, speedup);
    st.time_base = clock;
    st.duration = span.ticks;
}

// The tracks stretched past a movie another track vouches for.
std::vector<TTrackSpan> StretchedSpans(AVFormatContext& context) {
    std::vector<TTrackSpan> stretched;
    if (!KeepsTrackClocks(context) || context.duration <= 0 || context.duration == AV_NOPTS_VALUE ||
        context.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return stretched;
    const double movie = MovieSeconds(context);
    const std::vector<TTrackSpan> spans = TrackSpans(context);
    bool vouched = false;
    for (const TTrackSpan& span : spans)
        vouched |= TrackAgreesWithMovie(span.seconds, movie);
    if (!vouched) return stretched;
    for (const TTrackSpan& span : spans)
        if (StretchedPastMovie(span.seconds, movie)) stretched.push_back(span);
    return stretched;
}

} // namespace

bool HasStretchedTrack(AVFormatContext& context) {
    return !StretchedSpans(context).empty();
}

void MendStretchedTrackClocks(AVFormatContext& context) {
    for (TTrackSpan& span : StretchedSpans(context))
        Rescale(span, MovieSeconds(context));
}

} // namespace pelvor
