// Audio into an encoder: decoded blocks run through the audio chain into the waiting buffer,
// which is cut into encoder frames. The output timeline is the input's, starting where the
// output's content starts: silence fills from there to the first block (audio that starts
// after the picture) and any gap in the input, and at the end what the chain holds back is
// pushed out and the last frame encoded (padded with silence for encoders that take only
// whole frames).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/format.h"
#include "foundation/log.h"
#include "media/encoding/mm_stream_base.h"

namespace pelvor {
namespace {

// The stream a sound gap line names: none where the output has one sound stream.
std::string SoundStreamName(const AVFormatContext* output, int id, const std::string& language) {
    int sounds = 0;
    for (unsigned i = 0; output && i < output->nb_streams; ++i)
        sounds += output->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
    if (sounds < 2) return {};
    return language.empty() ? Format("sound stream %d", id + 1)
                            : Format("sound stream %d (%s)", id + 1, language);
}

// Silence pushed through the chain at the end: more than the resampler's look-ahead and
// the compressor's window hold back.
constexpr double kChainFlushSeconds = 0.1;
// Gaps are filled in pieces of this length, so a long gap never needs one huge block.
constexpr double kSilencePieceSeconds = 1.0;
// A sound may end this much before the length its source declares, or before a hold it
// declares, without a loss said: its last frame cut at the end of the pictures when the source
// was made.
constexpr double kDeclaredEndSlack = 0.1;
// A source's sound is muxed up to this much after the pictures it goes with: beside a hold
// (a still), that much of it may lie past the data a player reads, which lacks it as well.
constexpr double kSoundMuxedAfterPictures = 1.0;

} // namespace

void TMMStream_base::ProcessAudio(TMultimediaStream& S, double ts) {
    CountReceived(ts);
    TPreviewParam& params = S.lock_params();
    TAudioSampleBase block;
    block.map(params.aud, false);
    if (block.sample_count() > 0 && block.sample_rate > 0) {
        if (!Fstarted)
            Finput_end = Finput_held =
                StartOutput((block.has_timestamp() ? block.timestamp : 0) - Fsource_lead);
        if (!block.has_timestamp()) block.timestamp = Finput_end;
        const double repeated =
            EncoderJudgeOn(EEncoderJudge::RepeatedSound)
                ? Frepeated_sound.Trim(block.timestamp - Forigin, block.get_duration(),
                                       Finput_held - Forigin)
                : 0;
        block.delete_samples(std::int32_t(std::llround(repeated * block.sample_rate)), true);
        const AVStream* source = S.av_stream();
        if (block.sample_count() > 0)
            PlaceAudioBlock(block, source ? av_q2d(source->time_base) : 0.0);
    }
    block.free(false);
    S.unlock_params();
    encode_frame();
}

// Rounded times open gaps shorter than half a block. A longer one before the first block is
// where the sound starts; after it, sound the source lacks (a lost stretch, a pause cut out),
// which the output cannot tell from quiet and fills with silence.
// A container's times are rounded to its unit (Matroska's millisecond): a block no further
// than the unit from the end of the sound before it follows that sound, its samples counted
// whole, with no gap. So does a block stamped inside that sound by less than the overlap the
// repeat rule cuts: its samples all play after that sound, as a writer that copied times
// rounded to milliseconds onto a finer clock (Matroska's into MP4) or a join of two
// recordings stamps it. The first block has no sound before it: one stamped before the
// output's origin (a picture came first) keeps its time.
void TMMStream_base::PlaceAudioBlock(TAudioSampleBase& block, double stamp_unit) {
    const double early = Finput_end - block.timestamp;
    const bool after_sound = Finput_held > Forigin;
    const bool inside_sound =
        early > 0 && (early <= TRepeatedSound::kRoundingSeconds ||
                      (after_sound && !TRepeatedSound::Repeats(early, block.get_duration())));
    if (std::abs(early) <= stamp_unit + 1.0 / block.sample_rate || inside_sound)
        block.timestamp = Finput_end;
    const double gap = block.timestamp - Finput_end;
    const bool beyond_rounding = gap > block.get_duration() / 2;
    if (beyond_rounding && Finput_format.sample_rate > 0) {
        SayNoSound(Finput_end, gap);
        RunBlockAt(block, true);
        return;
    }
    if (beyond_rounding) SayLateStart(block.timestamp);
    RunBlockAt(block, beyond_rounding);
}

// A source that declares its own start lacks the sound before its first block: a loss (its
// first part unreadable), said as a gap is. Any other source's sound starts where it does.
void TMMStream_base::SayLateStart(double start) {
    if (Fowner.declared_end())
        SayNoSound(Finput_end, start - Finput_end);
    else
        AddLogFmt(LK_INFO, "Sound: the sound starts at %.3f s; silence fills the output before it",
                  start);
}

void TMMStream_base::SayNoSound(double from, double length) {
    // A hold the source declares (a still) plays silence: the source lacks nothing there; nor
    // where its recordings join, the sound of the one before ending before its pictures.
    const double held = Fowner.declared_held(from, from + length);
    if (held > 0 && length - held <= kSoundMuxedAfterPictures) return;
    if (SourceJoined(from, from + length)) return;
    Fsound_gaps.Say(from, length,
                    SoundStreamName(Fowner.output_context(), stream_id(), language()));
}

void TMMStream_base::RunBlockAt(TAudioSampleBase& block, bool fill) {
    const double start = block.timestamp;
    Finput_format.map(block, true);
    // Silence fills a gap said, however short against the encoder's frame, or what follows
    // would play early.
    if (fill || start - Finput_end > Fsample_duration) FillSilenceUntil(start);
    Finput_end = std::max(Finput_end, start + block.get_duration());
    RunChain(block);
}

void TMMStream_base::FillGap(const TAudioSampleBase& like, double from, double to) {
    for (double t = from; t < to;) {
        TAudioSampleBase silence;
        silence.map(like, true);
        silence.timestamp = t;
        if (silence.fill_silence(std::min(kSilencePieceSeconds, to - t)) <= 0) return;
        t += silence.get_duration();
        RunChain(silence);
    }
}

void TMMStream_base::extend_sound_until(double end) {
    if (!Fsound_until_pictures_end || Fcompleted) return;
    if (Fraw_copy && Fav_stream && Fstarted) {
        FillCopiedSilence(std::llround((end - Forigin) / av_q2d(Fav_stream->time_base)), true);
        return;
    }
    if (Fencoder && Finput_format.sample_rate > 0) FillSilenceUntil(end);
}

// A piece at a time, each encoded before the next, so that a long silent part never waits
// whole in memory.
void TMMStream_base::FillSilenceUntil(double end) {
    while (Finput_end < end) {
        const double piece_end = std::min(end, Finput_end + kSilencePieceSeconds);
        FillGap(Finput_format, Finput_end, piece_end);
        Finput_end = piece_end;
        if (!EncodeAudioFrames(false) || Foutput_failed) return;
    }
}

void TMMStream_base::RunChain(TAudioSampleBase& block) {
    Finput_held += block.get_duration();
    // A stage that works on the caller's block (the input stage had nothing to do) leaves
    // what it did not consume there: it goes in again ahead of the next block.
    TAudioSampleBase* input = &block;
    if (Finput_rest.sample_count() > 0) {
        if (Finput_rest.compare(block) && Finput_rest.add(block))
            input = &Finput_rest;
        else
            Finput_rest.free(true);
    }
    TAudioSampleBase& out = Faudio_filter->process(*input);
    if (&out != input && input == &block && block.sample_count() > 0) {
        Finput_rest.map(block, true);
        Finput_rest.add(block);
        Finput_rest.timestamp = block.timestamp;
    }
    if (out.sample_count() <= 0) return;
    if (Faudio_out.sample_count() == 0) {
        Faudio_out.map(out, true);
        Faudio_out.timestamp = out.timestamp;
    }
    Faudio_out.add(out);
    Fpeak_sound_waiting = std::max(Fpeak_sound_waiting, Faudio_out.get_duration());
    // The chain's own output is taken over; a block no stage worked on stays the caller's.
    if (&out != &block) out.delete_samples(-1, true);
}

std::int64_t TMMStream_base::AudioSampleLimit() const {
    const double duration = Fowner.end_time();
    if (duration <= 0) return std::numeric_limits<std::int64_t>::max();
    return std::llround((duration - Forigin) * Fencoder->Context()->sample_rate);
}

bool TMMStream_base::EncodeAudioFrames(bool last) {
    const std::int64_t limit = AudioSampleLimit();
    while (Faudio_out.sample_count() >= Fframe_size && Fsamples_sent < limit)
        if (!SendAudioFrame(Fframe_size)) return false;
    if (!last || Faudio_out.sample_count() <= 0 || Fsamples_sent >= limit) return true;
    int count = Faudio_out.sample_count();
    if (Fpad_last_frame) {
        Faudio_out.fill_silence(double(Fframe_size) / Faudio_out.sample_rate);
        count = Fframe_size;
    }
    return SendAudioFrame(count);
}

// The frame sent before is written again once the encoder has let go of it (it copies the
// samples it keeps): a fresh frame for every block would be fresh memory, page by page.
bool TMMStream_base::ShapeAudioFrame(AVFrame& frame, int count) const {
    const AVCodecContext& context = *Fencoder->Context();
    if (frame.buf[0] && frame.nb_samples == count && frame.format == context.sample_fmt &&
        frame.sample_rate == context.sample_rate &&
        av_channel_layout_compare(&frame.ch_layout, &context.ch_layout) == 0 &&
        av_frame_is_writable(&frame))
        return true;
    av_frame_unref(&frame);
    frame.nb_samples = count;
    frame.format = context.sample_fmt;
    frame.sample_rate = context.sample_rate;
    return av_channel_layout_copy(&frame.ch_layout, &context.ch_layout) >= 0 &&
           av_frame_get_buffer(&frame, 0) >= 0;
}

bool TMMStream_base::SendAudioFrame(int count) {
    const AVCodecContext& context = *Fencoder->Context();
    AVFrame* frame = Fwork_frame.get();
    if (!ShapeAudioFrame(*frame, count)) {
        Flast_error = AVERROR(ENOMEM);
        return false;
    }
    // The chain delivers the encoder's format; anything else is a fault, not audio.
    const auto planes = Faudio_out.byte_planes();
    const bool planar = av_sample_fmt_is_planar(context.sample_fmt);
    const std::size_t plane_count = planar ? std::size_t(context.ch_layout.nb_channels) : 1;
    if (Faudio_out.sample_format != context.sample_fmt || planes.size() != plane_count ||
        Faudio_out.sample_count() < count) {
        Flast_error = AVERROR_BUG;
        return false;
    }
    const std::size_t bytes = std::size_t(count) * std::size_t(Faudio_out.bytes_per_sample()) *
                              (planar ? 1 : std::size_t(Faudio_out.channel_count));
    for (std::size_t i = 0; i < plane_count; ++i)
        std::memcpy(frame->extended_data[i], planes[i], bytes);
    frame->pts = Fsamples_sent;

    EDecoderStatus sent = Fencoder->SendFrame(frame);
    if (sent == DECSTAT_DATA) { // output waits: take it, then the frame goes in
        if (!ReceivePackets()) return false;
        sent = Fencoder->SendFrame(frame);
    }
    if (sent == DECSTAT_ERROR) {
        Flast_error = AVERROR_EXTERNAL;
        return false;
    }
    Fsamples_sent += count;
    ++FFrames_Encoded;
    Finpts_current = Forigin + double(Fsamples_sent) / context.sample_rate;
    Faudio_out.delete_samples(count, true);
    return ReceivePackets();
}

// A source that declares its length lacks the sound after the last it gave when that ends
// early (its last part unreadable): silence fills it up to that length, said.
void TMMStream_base::FillSoundToDeclaredEnd() {
    const std::optional<double> end = Fowner.declared_end();
    if (!end || !Fstarted || *end - Finput_end <= kDeclaredEndSlack) return;
    SayNoSound(Finput_end, *end - Finput_end);
    FillSilenceUntil(*end);
}

void TMMStream_base::FlushAudioChain() {
    if (Finput_format.sample_rate <= 0) return;
    FillSoundToDeclaredEnd();
    FillGap(Finput_format, Finput_end, Finput_end + kChainFlushSeconds);
    // Only the input's own length is kept.
    const double end = std::min(Finput_end, Fowner.end_time() > 0 ? Fowner.end_time() : Finput_end);
    const std::int64_t wanted =
        std::llround((end - Forigin) * Faudio_out.sample_rate) - Fsamples_sent;
    if (Faudio_out.sample_count() > wanted)
        Faudio_out.drop_back(Faudio_out.sample_count() - int(std::max<std::int64_t>(wanted, 0)));
}

} // namespace pelvor
