/*
 * Encodes one frame of zeros in a copied sound's format and hands out retimed copies of it. The
 * first call of prepare opens an encoder, keeps its first packet and works out that packet's
 * length in ticks; make uses nothing but these two, so prepare has to come first. A length of zero
 * stands for having no frame, and make then returns false.
 */
#include "media/encoding/copied_sound_silence.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "picture/core/av_owners.h"

namespace pelvor {
namespace {

TAvCodecContextPtr OpenSilenceEncoder(const AVCodecParameters& format) {
    const AVCodec* codec = avcodec_find_encoder(format.codec_id);
    if (!codec || format.sample_rate <= 0 || format.ch_layout.nb_channels <= 0) return nullptr;
    TAvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return nullptr;
    context->sample_rate = format.sample_rate;
    context->time_base = {1, format.sample_rate};
    // A source that gives only a channel count gets FFmpeg's default layout for it: 2 channels
    // become stereo.
    if (format.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&context->ch_layout, format.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&context->ch_layout, &format.ch_layout) < 0)
        return nullptr;
    if (format.bit_rate > 0) context->bit_rate = format.bit_rate;
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // Some encoders of disc formats (DTS) count as experimental; silence needs no more.
    context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

// One frame of zeros sent and the encoder drained: the first packet it gives is silent
// whatever the encoder's own delay.
bool EncodeOneSilentFrame(AVCodecContext& context, AVPacket& out) {
    TAvFramePtr frame(av_frame_alloc());
    if (!frame) return false;
    // An encoder that takes frames of any length reports 0 here. The 1024 used then must match the
    // fallback in prepare, or the ticks would not fit the frame.
    frame->nb_samples = context.frame_size > 0 ? context.frame_size : 1024;
    frame->format = context.sample_fmt;
    frame->sample_rate = context.sample_rate;
    frame->pts = 0;
    if (av_channel_layout_copy(&frame->ch_layout, &context.ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples,
                           context.ch_layout.nb_channels, context.sample_fmt);
    // The null frame ends the input, so an encoder that holds frames back gives its packet now.
    if (avcodec_send_frame(&context, frame.get()) < 0 || avcodec_send_frame(&context, nullptr) < 0)
        return false;
    return avcodec_receive_packet(&context, &out) >= 0 && out.size > 0;
}

} // namespace

bool TCopiedSilence::prepare(const AVCodecParameters& format, ::AVRational time_base) {
    // A failure is remembered as well: later calls give the first answer again, even for another
    // format.
    if (Fprepared) return Fticks > 0;
    Fprepared = true;
    TAvCodecContextPtr context = OpenSilenceEncoder(format);
    if (!context || !EncodeOneSilentFrame(*context, *Fframe.get())) return false;
    const int samples = context->frame_size > 0 ? context->frame_size : 1024;
    // Rounded to the nearest tick: 1024 samples at 48000 Hz in a time base of 1/1000 are 21.33, so
    // 21. A time base so coarse that this gives 0 counts as a failure.
    Fticks = av_rescale_q(samples, ::AVRational{1, format.sample_rate}, time_base);
    return Fticks > 0;
}

bool TCopiedSilence::make(std::int64_t pts, TPacket& out) const {
    if (Fticks <= 0 || !out.Assign(*Fframe.get())) return false;
    out->pts = out->dts = pts;
    out->duration = Fticks;
    out->flags = AV_PKT_FLAG_KEY;
    out->pos = -1;
    return true;
}

} // namespace pelvor
