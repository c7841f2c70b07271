// Text subtitles into a subtitle encoder. A text encoder (SubRip, SSA/ASS, timed text, plain
// text) takes the decoded events as FFmpeg's decoders hand them out
// ("ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text"), after the script header
// with the styles those events name. A DVD sub-picture encoder gets the source's track
// rendered at the encoder's size into four-colour pictures, looked at every 0.12 s: each
// change to a new picture ends the sub-picture shown and starts the next one. Events that
// start together or overlap arrive one by one, so the track is rendered only up to the
// latest subtitle received; the time still owed pins the interleaver (PinUnwritten). Other
// encoders take no text.
#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

#include "media/encoding/mm_stream_base.h"

namespace pelvor {
namespace {

// How often the rendered text is looked at for a change, milliseconds.
constexpr long long kRenderStepMs = 120;

bool IsTextEncoder(AVCodecID id) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB);
}

// libass counts whole milliseconds and cuts the fraction off: the time of millisecond `ms`
// as seconds that cut back to it.
double MillisecondTime(long long ms) {
    return (double(ms) + 0.5) / 1000.0;
}

// The script header FFmpeg's decoder of a subtitle stream gives its events with: the
// stream's own script for SSA/ASS, the style of a timed-text sample description, FFmpeg's
// default style for SubRip and plain text. Empty when the decoder gives none.
std::string DecoderHeader(const AVStream& stream) {
    const AVCodec* decoder = FindDecoderById(stream.codecpar->codec_id).ffmpeg();
    if (!decoder) return {};
    TAvCodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_parameters_to_context(context.get(), stream.codecpar) < 0 ||
        avcodec_open2(context.get(), decoder, nullptr) < 0 || !context->subtitle_header ||
        context->subtitle_header_size <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(context->subtitle_header),
                       std::size_t(context->subtitle_header_size));
}

} // namespace

void TMMStream_base::ChooseTextRoute() {
    const AVCodecID id = Fav_codec.id();
    Ftext_route = id == AV_CODEC_ID_DVD_SUBTITLE ? ETextRoute::SubPictures
                  : IsTextEncoder(id)            ? ETextRoute::Events
                                                 : ETextRoute::Dropped;
    Ftext_track = nullptr;
    Fass_ts = Ftext_end = 0;
    Fshown.stt.free_rect();
}

// FFmpeg's text encoders read the styles the events name from the codec context's header
// (the SubRip and timed-text encoders refuse to open without one; the ASS muxer writes it as
// the file's head). The events come from the source's decoder, so its header is the one
// their style names belong to; a track's script is made for drawing (an SRT track's style
// would turn into font tags on every SubRip line).
bool TMMStream_base::GiveSubtitleHeader(AVCodecContext& context) const {
    std::string header;
    for (const auto& source : Finput_streams)
        for (const TExtAvStream& entry : source->entries())
            if (header.empty() && entry.St && entry.St->codecpar) header = DecoderHeader(*entry.St);
    if (header.empty()) return true; // an encoder that needs one refuses to open
    auto* text = static_cast<std::uint8_t*>(av_mallocz(header.size() + 1));
    if (!text) return false;
    std::memcpy(text, header.data(), header.size());
    context.subtitle_header = text; // freed with the context
    context.subtitle_header_size = int(header.size());
    return true;
}

void TMMStream_base::TakeTextSubtitle(const TAVSubtitle& stt, TWaitingSubtitle& events,
                                      TTextSpan& span) {
    switch (Ftext_route) {
    case ETextRoute::Events:
        events.stt.format = 1;
        events.stt.timestamp = stt.timestamp;
        events.stt.start_display_time = stt.start_display_time;
        events.stt.end_display_time = stt.end_display_time;
        // FFmpeg's decoders hand every text out as an ASS event.
        for (std::uint32_t i = 0; i < stt.num_rects; ++i)
            if (stt.rects[i] && stt.rects[i]->type == SUBTITLE_ASS && stt.rects[i]->ass)
                events.stt.add_rect(stt.rects[i]);
        break;
    case ETextRoute::SubPictures:
        span.track = stt.ass_track;
        span.start = stt.timestamp + stt.start_display_time / 1000.0;
        span.end = stt.GetEndTime();
        break;
    case ETextRoute::Dropped:
        break;
    }
}

bool TMMStream_base::SetUpSubPictureRenderer() {
    const AVCodecContext& context = *Fsubtitle_encoder;
    if (context.width <= 0 || context.height <= 0) return false;
    // The pictures are stored at the encoder's size; the sample aspect stretches them.
    const ::AVRational sample_aspect = context.sample_aspect_ratio;
    return SetUpTextRenderer(context.width, context.height, 1,
                             sample_aspect.num > 0 && sample_aspect.den > 0 ? av_q2d(sample_aspect)
                                                                            : 1);
}

// Events that start by this subtitle's time are all in the track now: what was owed up to
// it is rendered, and the picture is looked at afresh from its start.
void TMMStream_base::StartTextSpan(const TTextSpan& span) {
    // An open end (NaN) renders nothing: the track holds no duration for it either.
    if (!span.track || !(span.end > span.start)) return;
    RenderTextUntil(span.start);
    CloseSubPicture(span.start);
    Ftext_track = span.track;
    Fass_ts = span.start;
    Ftext_end = std::max(Ftext_end, span.end);
    // The first picture from here starts a sub-picture, even one equal to the last.
    if (SetUpSubPictureRenderer()) Fass_renderer->reset_caches();
}

void TMMStream_base::RenderTextUntil(double until) {
    if (!Ftext_track) return;
    const double target = std::min(until, Ftext_end);
    if (Fass_ts < target && SetUpSubPictureRenderer()) {
        const long long target_ms = std::llround(target * 1000.0);
        long long ms = std::llround(Fass_ts * 1000.0);
        for (; ms < target_ms; ms += kRenderStepMs) {
            AVSubtitleRect rendered;
            int changed = 0;
            if (Ftext_track->render_avrect(MillisecondTime(ms), changed, Fass_renderer.get(),
                                           rendered))
                ShowSubPicture(rendered, ms / 1000.0);
        }
        Fass_ts = ms / 1000.0;
    }
    if (until >= Ftext_end) { // every text received has ended
        CloseSubPicture(Ftext_end);
        Ftext_track = nullptr;
    }
}

// The sub-picture shown ends, and `rendered` (whose buffers it takes) is shown from `time`.
void TMMStream_base::ShowSubPicture(AVSubtitleRect& rendered, double time) {
    CloseSubPicture(time);
    AVSubtitleRect* rect = Fshown.stt.new_rect();
    if (!rect) {
        RectFree(rendered);
        return;
    }
    *rect = rendered;
    Fshown.stt.format = 0;
    Fshown.stt.timestamp = time;
    Fshown.stt.start_display_time = 0;
    Fshown.stt.end_display_time = TAVSubtitle::EndTimeUnknown; // until the next change
    Fshown.stt.render_width = Fsubtitle_encoder->width;
    Fshown.stt.render_height = Fsubtitle_encoder->height;
}

void TMMStream_base::CloseSubPicture(double end) {
    if (Fshown.stt.num_rects == 0) return;
    if (end > Fshown.stt.timestamp) {
        Fshown.stt.SetEndTime(end);
        store_stt_frame(std::move(Fshown));
    }
    Fshown.stt.free_rect();
}

} // namespace pelvor
