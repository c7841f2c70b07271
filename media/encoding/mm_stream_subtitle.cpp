// Subtitles into a subtitle encoder: bitmap subtitles are copied, rescaled from the source's
// frame to the encoder's size and encoded once their end is known; text subtitles go the
// way their encoder takes them (mm_stream_text_subtitle.cpp). A subtitle whose end is
// still open pins the interleaver at its time, so nothing later is written before it; the
// end of the stream ends the last one.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "media/encoding/mm_stream_base.h"
#include "media/encoding/params_guard.h"
#include "media/ffmpeg_log.h"

namespace pelvor {
namespace {

// A packet that reaches the time of its stream's pin releases it, and the subtitle before a
// waiting one ends where that one starts: pins sit this far past the start of what is not
// written yet, finer than the millisecond times of subtitles.
constexpr double kPinSlack = 0.0005;

} // namespace

double TMMStream_base::SubtitleOrigin() const {
    return Fowner.timeline_origin(std::numeric_limits<double>::quiet_NaN());
}

void TMMStream_base::ProcessSubtitle(TMultimediaStream& S, double ts) {
    CountReceived(ts);
    TWaitingSubtitle copy;
    TTextSpan text;
    {
        const TParamsGuard params(S);
        const TAVSubtitle& stt = params->stt;
        if (!Fsubtitles.empty() && std::isnan(Fsubtitles.back().stt.GetEndTime()))
            Fsubtitles.back().stt.SetEndTime(stt.timestamp);
        if (stt.HasBitmapRect()) {
            copy.stt.render_width = Fsubtitle_encoder->width;
            copy.stt.render_height = Fsubtitle_encoder->height;
            if (!stt.scale(copy.stt)) {
                AvLog(nullptr, AV_LOG_ERROR, "Can't resize subtitle rect");
                copy.stt.free_rect();
            }
        } else if (stt.HasTextRect()) {
            TakeTextSubtitle(stt, copy, text);
        }
    }
    if (copy.stt.num_rects > 0) store_stt_frame(std::move(copy));
    StartTextSpan(text);
    encode_frame();
}

void TMMStream_base::store_stt_frame(TWaitingSubtitle subtitle) {
    if (std::isnan(subtitle.stt.GetEndTime()))
        Fowner.lock_stream(Fav_stream->index,
                           subtitle.stt.timestamp - SubtitleOrigin() + kPinSlack);
    Fsubtitles.push_back(std::move(subtitle));
}

bool TMMStream_base::EncodeSubtitles() {
    while (!Fsubtitles.empty()) {
        const TAVSubtitle& first = Fsubtitles.front().stt;
        const double end = first.GetEndTime();
        if (std::isnan(end)) break;
        Finpts_current = first.timestamp;
        Finpts_next = end;
        PinUnwritten(1);
        const bool encoded = EncodeSubtitle(first);
        Fsubtitles.pop_front();
        if (!encoded) return false;
    }
    PinUnwritten(0);
    return true;
}

// Sub-pictures of text are made ahead of their writing: the pin follows the first one not
// written yet, so that writing those before it keeps the later packets of the other streams
// back.
void TMMStream_base::PinUnwritten(std::size_t written) {
    if (!(Ftext_end > 0)) return; // no text rendered into sub-pictures
    double next = std::numeric_limits<double>::quiet_NaN();
    if (Fsubtitles.size() > written)
        next = Fsubtitles[written].stt.timestamp;
    else if (Fshown.stt.num_rects > 0)
        next = Fshown.stt.timestamp;
    else if (Ftext_track)
        next = Fass_ts;
    if (!std::isnan(next))
        Fowner.lock_stream(Fav_stream->index, next - SubtitleOrigin() + kPinSlack);
}

bool TMMStream_base::EncodeSubtitle(const TAVSubtitle& subtitle) {
    // Shown from its start to its end, counted from the packet's time.
    const double start =
        subtitle.timestamp - SubtitleOrigin() + subtitle.start_display_time / 1000.0;
    const std::uint32_t shown = subtitle.end_display_time - subtitle.start_display_time;
    AVSubtitle sub{};
    sub.format = subtitle.format;
    sub.start_display_time = 0;
    sub.end_display_time = shown;
    sub.num_rects = subtitle.num_rects;
    sub.rects = subtitle.rects;
    sub.pts = std::llround(start * AV_TIME_BASE);
    std::vector<std::uint8_t> buffer(kSubtitleBufferSize);
    const int size =
        avcodec_encode_subtitle(Fsubtitle_encoder.get(), buffer.data(), int(buffer.size()), &sub);
    if (size < 0) {
        Flast_error = size;
        return false;
    }
    if (size == 0) return true;
    TPacket pkt;
    if (!pkt.av_alloc(size, true)) {
        Flast_error = AVERROR(ENOMEM);
        return false;
    }
    std::copy_n(buffer.data(), size, pkt->data);
    const ::AVRational time_base = Fav_stream->time_base;
    pkt->pts = pkt->dts = std::llround(start / av_q2d(time_base));
    pkt->duration = av_rescale_q(shown, {1, 1000}, time_base);
    pkt->flags |= AV_PKT_FLAG_KEY;
    ++FFrames_Encoded;
    return WritePacket(*pkt.get());
}

void TMMStream_base::EndSubtitles() {
    RenderTextUntil(std::numeric_limits<double>::infinity());
    if (!Fsubtitles.empty() && std::isnan(Fsubtitles.back().stt.GetEndTime())) {
        TAVSubtitle& last = Fsubtitles.back().stt;
        const double end = std::max({Fowner.end_time(), Flast_inpts, last.timestamp + 0.001});
        last.SetEndTime(end);
    }
    EncodeSubtitles();
}

} // namespace pelvor
