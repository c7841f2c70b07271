/*
 * Follows one stream's input times by ffmpeg's rules, so that tests can work out the times its
 * packets and frames get. CorrectRead mends a packet's times as read, using a running offset and
 * the decode time expected next. BeginPacket then sets the clock from the packet, BeginStep makes
 * the expected times current, and the video and audio methods give frame times and move the
 * expected ones on. The clock runs in microseconds while packets stay in the stream's time base.
 * The expected decode time feeds back into CorrectRead, so packets must pass through in reading
 * order.
 */
#include "tests/media/ffmpeg_input_clock.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace pelvor::test {
namespace {

// ffmpeg's thresholds in seconds: a jump of a clock that may jump (transport and programme
// streams) that it takes for a new start, and a time off by more than that it drops elsewhere.
constexpr float kDtsDeltaThreshold = 10;
constexpr float kDtsErrorThreshold = 3600 * 30;
constexpr AVRational kMicroseconds = {1, AV_TIME_BASE};

// A delta of exactly the threshold is still inside: for 10 seconds, only beyond 10000000
// microseconds either way counts.
bool OutsideBy(std::int64_t delta, float seconds) {
    return delta < -1LL * seconds * AV_TIME_BASE || delta > 1LL * seconds * AV_TIME_BASE;
}

// The pass-through flag keeps AV_NOPTS_VALUE as it is, so callers can still test the result for a
// missing time. Plain av_rescale_q does not, which is why its callers test first.
std::int64_t ToMicroseconds(std::int64_t ts, AVRational time_base) {
    return av_rescale_q_rnd(ts, time_base, kMicroseconds,
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

} // namespace

FfmpegInputClock::FfmpegInputClock(const AVFormatContext& file, const AVStream& stream,
                                   bool copy_ts)
    : file_(file), stream_(stream), copy_ts_(copy_ts) {
    // The file's start time is already in microseconds. A file starting at 1.4 seconds gets an
    // offset of -1400000, which brings its start to 0; with copy_ts, no start is taken off.
    if (!copy_ts && file.start_time != AV_NOPTS_VALUE) ts_offset_ = -file.start_time;
}

bool FfmpegInputClock::Jumps() const {
    return file_.iformat->flags & AVFMT_TS_DISCONT;
}

void FfmpegInputClock::Shift(AVPacket& packet, std::int64_t microseconds) const {
    // Rescaled once, so both times move by the same number of ticks and keep their distance:
    // -1400000 microseconds is -126000 ticks at 1/90000.
    const std::int64_t ticks = av_rescale_q(microseconds, kMicroseconds, stream_.time_base);
    if (packet.dts != AV_NOPTS_VALUE) packet.dts += ticks;
    if (packet.pts != AV_NOPTS_VALUE) packet.pts += ticks;
}

void FfmpegInputClock::CorrectWrap(AVPacket& packet) {
    const int bits = stream_.pts_wrap_bits;
    // From 64 bits on, the shifts below would be undefined, and there is no wrap to mend.
    if (wrap_correction_done_ || file_.start_time == AV_NOPTS_VALUE || bits >= 64) return;
    // The start taken off is the earliest of the streams read, not of all.
    if (next_dts_ == AV_NOPTS_VALUE && ts_offset_ == -file_.start_time && Jumps()) {
        // Only before the first packet has set the clock, and while the offset is still the file's
        // start. If the file starts at 1.0 s with a discarded stream and the earliest one read
        // starts at 1.4 s, the offset becomes -1.4 s.
        std::int64_t start = INT64_MAX;
        for (unsigned i = 0; i < file_.nb_streams; ++i) {
            const AVStream& other = *file_.streams[i];
            if (other.discard == AVDISCARD_ALL || other.start_time == AV_NOPTS_VALUE) continue;
            start = std::min(start, av_rescale_q(other.start_time, other.time_base, kMicroseconds));
        }
        if (start > file_.start_time) ts_offset_ = -start;
    }
    const std::int64_t start = av_rescale_q(file_.start_time, kMicroseconds, stream_.time_base);
    // With 33 bits, a time over 2^32 ticks past the start is taken to come from before the wrap
    // and loses 2^33: from a start of 9000, 8589934000 becomes -592.
    const std::int64_t wrapped = start + std::int64_t(1ULL << bits);
    // Set first and cleared again when a time was moved, so the correction goes on until the first
    // packet that needs none, and then stops for good.
    wrap_correction_done_ = true;
    for (std::int64_t* ts : {&packet.dts, &packet.pts})
        if (wrapped > start && *ts != AV_NOPTS_VALUE && *ts > start + (1LL << (bits - 1))) {
            *ts -= std::int64_t(1ULL << bits);
            wrap_correction_done_ = false;
        }
}

void FfmpegInputClock::CorrectJump(AVPacket& packet) {
    const std::int64_t dts = ToMicroseconds(packet.dts, stream_.time_base);
    bool keep_jumps = copy_ts_;
    if (copy_ts_ && dts != AV_NOPTS_VALUE && next_dts_ != AV_NOPTS_VALUE && Jumps() &&
        stream_.pts_wrap_bits < 60) {
        const std::int64_t wrapped =
            ToMicroseconds(packet.dts + (1LL << stream_.pts_wrap_bits), stream_.time_base);
        // With copy_ts jumps are kept, except when adding one full wrap brings the time over ten
        // times closer to the expected one: that is a counter that wrapped, and it is corrected
        // like a jump.
        if (std::llabs(wrapped - next_dts_) < std::llabs(dts - next_dts_) / 10) keep_jumps = false;
    }
    if (dts == AV_NOPTS_VALUE || next_dts_ == AV_NOPTS_VALUE || keep_jumps) return;
    const std::int64_t delta = dts - next_dts_;
    if (Jumps()) {
        // A decode time a tenth of a second behind the last one is a jump too.
        if (OutsideBy(delta, kDtsDeltaThreshold) ||
            dts + AV_TIME_BASE / 10 < std::max(pts_, dts_)) {
            // The offset keeps the jump for the packets that follow; this packet has had the old
            // offset already and is shifted on its own. Expected at 5 s but read at 100 s, it
            // moves back 95 s to 5 s.
            ts_offset_ -= delta;
            Shift(packet, -delta);
        }
        return;
    }
    // Here the clock is not moved: a time too far off is dropped, decode and presentation time
    // each on its own, both measured against the expected decode time.
    if (OutsideBy(delta, kDtsErrorThreshold)) packet.dts = AV_NOPTS_VALUE;
    if (packet.pts != AV_NOPTS_VALUE &&
        OutsideBy(av_rescale_q(packet.pts, stream_.time_base, kMicroseconds) - next_dts_,
                  kDtsErrorThreshold))
        packet.pts = AV_NOPTS_VALUE;
}

void FfmpegInputClock::CorrectRead(AVPacket& packet) {
    // The wrap comes first: it compares raw stream times with the file's start and may still
    // change the offset that is added next.
    CorrectWrap(packet);
    Shift(packet, ts_offset_);
    const std::int64_t dts = ToMicroseconds(packet.dts, stream_.time_base);
    // A stream's first time far from the file's last one: the file's clock jumped.
    if (dts != AV_NOPTS_VALUE && next_dts_ == AV_NOPTS_VALUE && !copy_ts_ && Jumps() &&
        last_ts_ != AV_NOPTS_VALUE && OutsideBy(dts - last_ts_, kDtsDeltaThreshold)) {
        // Puts the packet at the last time seen: with that at 50 s and this one at 2000 s, the
        // offset falls by 1950 s.
        ts_offset_ -= dts - last_ts_;
        Shift(packet, -(dts - last_ts_));
    }
    CorrectJump(packet);
    if (packet.dts != AV_NOPTS_VALUE)
        last_ts_ = av_rescale_q(packet.dts, stream_.time_base, kMicroseconds);
}

void FfmpegInputClock::BeginPacket(const AVPacket* packet, const AVCodecContext& decoder) {
    if (!saw_first_ts_) {
        // The first decode time is set back by the pictures the decoder holds back.
        const AVRational rate = stream_.avg_frame_rate;
        // Two pictures held back at 25 frames a second start the decode clock at -80000
        // microseconds; without a known rate it starts at 0.
        dts_ = rate.num ? std::int64_t(-decoder.has_b_frames * AV_TIME_BASE / av_q2d(rate)) : 0;
        pts_ = 0;
        saw_first_ts_ = true;
    }
    if (next_dts_ == AV_NOPTS_VALUE) next_dts_ = dts_;
    if (next_pts_ == AV_NOPTS_VALUE) next_pts_ = pts_;
    if (packet && packet->dts != AV_NOPTS_VALUE) {
        next_dts_ = dts_ = av_rescale_q(packet->dts, stream_.time_base, kMicroseconds);
        // Video is left out because reordered pictures are not shown at their decode time. For
        // other streams the two clocks agree.
        if (decoder.codec_type != AVMEDIA_TYPE_VIDEO) next_pts_ = pts_ = dts_;
    }
}

void FfmpegInputClock::BeginStep() {
    pts_ = next_pts_;
    dts_ = next_dts_;
}

std::int64_t FfmpegInputClock::VideoDecodeTime(bool at_end) {
    const std::int64_t dts = dts_ == AV_NOPTS_VALUE
                                 ? AV_NOPTS_VALUE
                                 : av_rescale_q(dts_, kMicroseconds, stream_.time_base);
    // Frames drained at the end may come without a time; VideoFrameTime then takes these in the
    // order they were queued.
    if (at_end) end_decode_times_.push_back(dts);
    return dts;
}

void FfmpegInputClock::EndVideoStep(const AVPacket* packet, bool repeating, bool got_frame,
                                    std::int64_t frame_duration, const AVCodecContext& decoder) {
    std::int64_t step = 0;
    // A packet decoded in several steps moves the clock only on its first step or when a frame
    // comes out.
    if (!repeating || !packet || got_frame) {
        if (packet && packet->duration) {
            step = av_rescale_q(packet->duration, stream_.time_base, kMicroseconds);
        } else if (decoder.framerate.num != 0 && decoder.framerate.den != 0) {
            const AVCodecParserContext* parser =
                av_stream_get_parser(const_cast<AVStream*>(&stream_));
            const int ticks = parser ? parser->repeat_pict + 1 : decoder.ticks_per_frame;
            // repeat_pict + 1 counts fields: at 25 frames a second and 2 ticks a frame, 2 fields
            // give 40000 microseconds and 3 give 60000.
            step = std::int64_t(AV_TIME_BASE) * decoder.framerate.den * ticks /
                   decoder.framerate.num / decoder.ticks_per_frame;
        }
        // Without a known step the next decode time is unknown, and CorrectJump judges nothing
        // until BeginPacket sets it again.
        next_dts_ = dts_ != AV_NOPTS_VALUE && step ? next_dts_ + step : AV_NOPTS_VALUE;
    }
    if (got_frame)
        next_pts_ += frame_duration > 0
                         ? av_rescale_q(frame_duration, stream_.time_base, kMicroseconds)
                         : step;
}

std::int64_t FfmpegInputClock::VideoFrameTime(const AVFrame& frame, bool at_end) {
    std::int64_t best = frame.best_effort_timestamp;
    if (at_end && best == AV_NOPTS_VALUE && !end_decode_times_.empty()) {
        best = end_decode_times_.front();
        end_decode_times_.pop_front();
    }
    if (best == AV_NOPTS_VALUE) return frame.pts;
    const std::int64_t ts = av_rescale_q(best, stream_.time_base, kMicroseconds);
    // EndVideoStep adds the frame's duration to this time, so it must run after this method, or
    // its addition is overwritten.
    if (ts != AV_NOPTS_VALUE) next_pts_ = pts_ = ts;
    return best;
}

std::int64_t FfmpegInputClock::AudioFrameTime(const AVFrame& frame, const AVPacket* packet,
                                              int sample_rate) {
    // 1024 samples at 48000 Hz last 21333 microseconds, the fraction cut off.
    const std::int64_t length = std::int64_t(AV_TIME_BASE) * frame.nb_samples / sample_rate;
    next_pts_ += length;
    next_dts_ += length;
    std::int64_t pts = frame.pts;
    AVRational time_base = stream_.time_base;
    if (pts == AV_NOPTS_VALUE && packet && packet->pts != AV_NOPTS_VALUE) {
        pts = packet->pts;
    } else if (pts == AV_NOPTS_VALUE) {
        // The last resort is the current decode time, not the next one just moved on; it is in
        // microseconds, so the time base changes with it.
        pts = dts_;
        time_base = kMicroseconds;
    }
    // A gap between packets starts the sample count afresh.
    if (packet && packet->duration && previous_packet_pts_ != AV_NOPTS_VALUE &&
        packet->pts != AV_NOPTS_VALUE && packet->pts - previous_packet_pts_ > packet->duration)
        audio_rescale_last_ = AV_NOPTS_VALUE;
    if (packet) previous_packet_pts_ = packet->pts;
    if (pts == AV_NOPTS_VALUE) return pts;
    // The result counts samples. The running count carried between calls smooths coarse times:
    // starts of 0, 21 and 43 milliseconds become 0, 1024 and 2048 for frames of 1024 at 48000 Hz.
    return av_rescale_delta(time_base, pts, {1, sample_rate}, frame.nb_samples,
                            &audio_rescale_last_, {1, sample_rate});
}

} // namespace pelvor::test
