#include "media/input/stretched_track_clock.h"

#include <algorithm>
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
// Nor can a track this much shorter whose samples each last under a millisecond: a clock far
// too fine crams its pictures or sound frames into a blink, while one that merely ends early
// keeps its samples' lengths.
constexpr double kShortestSampleSeconds = 0.001;

// The track's span in its own ticks (its samples' clock) from its sample index: first to last
// entry, and one entry's average duration for the last one.
struct TIndexSpan {
    std::int64_t ticks;
    int samples;
};

std::optional<TIndexSpan> IndexSpan(AVStream& st) {
    const int count = avformat_index_get_entries_count(&st);
    if (count < 2) return std::nullopt;
    const AVIndexEntry* first = avformat_index_get_entry(&st, 0);
    const AVIndexEntry* last = avformat_index_get_entry(&st, count - 1);
    if (!first || !last || last->timestamp <= first->timestamp) return std::nullopt;
    const std::int64_t between = last->timestamp - first->timestamp;
    return TIndexSpan{between + between / (count - 1), count};
}

double TicksSeconds(std::int64_t ticks, ::AVRational time_base) {
    return static_cast<double>(ticks) * av_q2d(time_base);
}

double MovieSeconds(const AVFormatContext& context) {
    return static_cast<double>(context.duration) / AV_TIME_BASE;
}

enum class EClockFault { None, Stretched, Crammed };

struct TTrackSpan {
    AVStream* stream;
    std::int64_t ticks;
    double seconds;
    EClockFault fault;
};

EClockFault ClockFault(double seconds, int samples, double movie) {
    if (seconds > movie * kStretchFactor + kStretchSlackSeconds) return EClockFault::Stretched;
    if (seconds * kStretchFactor < movie && seconds / samples < kShortestSampleSeconds)
        return EClockFault::Crammed;
    return EClockFault::None;
}

std::vector<TTrackSpan> TrackSpans(AVFormatContext& context, double movie) {
    std::vector<TTrackSpan> spans;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        AVStream& st = *context.streams[i];
        if (st.time_base.num <= 0 || st.time_base.den <= 0) continue;
        if (const auto span = IndexSpan(st)) {
            const double seconds = TicksSeconds(span->ticks, st.time_base);
            spans.push_back({&st, span->ticks, seconds, ClockFault(seconds, span->samples, movie)});
        }
    }
    return spans;
}

::AVRational Scaled(::AVRational value, ::AVRational factor) {
    return value.num > 0 && value.den > 0 ? av_mul_q(value, factor) : value;
}

// The clock under which the track's samples span the movie. A sound track's time scale is its
// sample rate as writers give it (a frame's samples a whole count of ticks): where its samples
// span the movie under that rate, it is the exact clock, which the movie's rounded duration
// is not.
::AVRational MendedClock(const TTrackSpan& span, double movie) {
    const AVCodecParameters& codec = *span.stream->codecpar;
    if (codec.codec_type == AVMEDIA_TYPE_AUDIO && codec.sample_rate > 0 &&
        TrackAgreesWithMovie(TicksSeconds(span.ticks, {1, codec.sample_rate}), movie))
        return {1, codec.sample_rate};
    ::AVRational micros_a_tick{};
    av_reduce(&micros_a_tick.num, &micros_a_tick.den, std::llround(movie * AV_TIME_BASE),
              span.ticks, INT32_MAX);
    return av_mul_q(micros_a_tick, ::AVRational{1, AV_TIME_BASE});
}

void Rescale(TTrackSpan& span, double movie) {
    AVStream& st = *span.stream;
    const ::AVRational clock = MendedClock(span, movie);
    if (clock.num <= 0 || clock.den <= 0) return;
    AddLogFmt(LK_WARNING,
              "Damaged clock in stream %d: its samples span %.6f s of a %.3f s movie; its "
              "clock is set to span the movie",
              st.index, span.seconds, movie);
    const ::AVRational speedup = av_div_q(st.time_base, clock);
    st.r_frame_rate = Scaled(st.r_frame_rate, speedup);
    st.avg_frame_rate = Scaled(st.avg_frame_rate, speedup);
    st.time_base = clock;
    st.duration = span.ticks;
}

// The tracks whose clock is far off a movie another, healthy track vouches for.
std::vector<TTrackSpan> OffClockSpans(AVFormatContext& context) {
    std::vector<TTrackSpan> off;
    if (!KeepsTrackClocks(context) || context.duration <= 0 || context.duration == AV_NOPTS_VALUE ||
        context.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return off;
    const double movie = MovieSeconds(context);
    const std::vector<TTrackSpan> spans = TrackSpans(context, movie);
    const bool vouched = std::ranges::any_of(spans, [&](const TTrackSpan& span) {
        return span.fault == EClockFault::None && TrackAgreesWithMovie(span.seconds, movie);
    });
    if (!vouched) return off;
    for (const TTrackSpan& span : spans)
        if (span.fault != EClockFault::None) off.push_back(span);
    return off;
}

} // namespace

bool HasStretchedTrack(AVFormatContext& context) {
    return std::ranges::any_of(OffClockSpans(context), [](const TTrackSpan& span) {
        return span.fault == EClockFault::Stretched;
    });
}

void MendStretchedTrackClocks(AVFormatContext& context) {
    for (TTrackSpan& span : OffClockSpans(context))
        Rescale(span, MovieSeconds(context));
}

} // namespace pelvor
