// What an output stream does with each decoded unit of its sources: the packet copy, the
// hand-over to the audio and subtitle paths, and the end of the stream.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "media/encoding/mm_stream_base.h"
#include "media/encoding/output_format_choice.h"
#include "media/encoding/params_guard.h"

namespace pelvor {
namespace {

// The samples a copied sound packet's decoder drops at its start (FFmpeg's skip-samples side
// data: an edit list's priming, a LAME delay), in seconds.
double SkippedSeconds(const AVPacket& pkt, int sample_rate) {
    std::size_t size = 0;
    const std::uint8_t* data = av_packet_get_side_data(&pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!data || size < 4 || sample_rate <= 0) return 0;
    return double(LoadLE32(data)) / sample_rate;
}

} // namespace

void TMMStream_base::process(TMultimediaStream& S) {
    if (Fcompleted || !Fav_stream) return;
    const double ts = S.zerobased_ts();
    if (Fraw_copy) {
        CopyPacket(S, ts);
        return;
    }
    const AVMediaType source_type = S.codec_type();
    switch (media_type()) {
    case AVMEDIA_TYPE_AUDIO:
        if (source_type == AVMEDIA_TYPE_AUDIO) ProcessAudio(S, ts);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        if (source_type == AVMEDIA_TYPE_SUBTITLE) ProcessSubtitle(S, ts);
        break;
    case AVMEDIA_TYPE_VIDEO:
        if (source_type == AVMEDIA_TYPE_VIDEO) ProcessVideo(S, ts);
        if (source_type == AVMEDIA_TYPE_SUBTITLE) ProcessOverlaySubtitle(S);
        break;
    default:
        break;
    }
}

void TMMStream_base::CountReceived(double ts) {
    ++FFrame_received;
    if (ts < Flast_inpts) ++FFrame_Disordered;
    Flast_inpts = ts;
}

double TMMStream_base::StartOutput(double first_ts) {
    if (!Fstarted) {
        Forigin = Fowner.timeline_origin(first_ts);
        Fstarted = true;
        std::vector<double> seams = Fowner.declared_seams();
        for (double& seam : seams)
            seam -= Forigin;
        Frepeated_sound.SetSeams(std::move(seams));
    }
    return Forigin;
}

void TMMStream_base::CopyPacket(TMultimediaStream& S, double ts) {
    CountReceived(ts);
    TPacket copy;
    TCopySource source;
    {
        // The reader may change its stream while the record is unlocked: what the copy
        // needs of it is read here.
        const TParamsGuard params(S);
        const Tcached_AVpacket* cached = params->cached_pkt;
        if (!cached || !cached->stream_ref || !cached->av_pkt->data) return;
        if (!copy.Share(*cached->av_pkt.get()) ||
            !CopyPacketSideData(*cached->av_pkt.get(), *copy.get())) {
            Foutput_failed = true;
            return;
        }
        source = TakeCopySource(*cached->stream_ref);
    }
    AVPacket& pkt = *copy.get();
    FillCopyDecodingTime(pkt, source, ts);
    const double origin = StartOutput(CopyStartOffer(pkt, source, ts) - Fsource_lead);
    const ::AVRational time_base = Fav_stream->time_base;
    const std::int64_t shift = std::llround(origin / av_q2d(time_base));
    if (pkt.pts != AV_NOPTS_VALUE)
        pkt.pts = av_rescale_q(pkt.pts, source.time_base, time_base) - shift;
    if (pkt.dts != AV_NOPTS_VALUE)
        pkt.dts = av_rescale_q(pkt.dts, source.time_base, time_base) - shift;
    pkt.duration = pkt.duration > 0 ? av_rescale_q(pkt.duration, source.time_base, time_base) : 0;
    pkt.pos = -1;
    if (source.type == AVMEDIA_TYPE_VIDEO)
        WriteCopiedPicture(std::move(copy));
    else if (source.type == AVMEDIA_TYPE_AUDIO)
        WriteCopiedSound(pkt);
    else
        WritePacket(pkt);
}

// Where a copied packet offers the output's start, on the source's timeline; every packet
// keeps its source time from there on, as FFmpeg's stream copy keeps them. A muxer that
// hides what lies before zero (MP4's edit list) starts where the packet is first shown or
// heard, so what the source hides stays hidden: the samples its decoder drops (an AAC
// priming frame) and a picture that decodes before it shows. A muxer that stores no decoding
// times (Matroska) needs no room for a picture's decoding before it shows: it starts where the
// stream's packets are first shown (pictures decoded after the first may show before it), not
// late by a reordered stream's decoding lead, and hides nothing but the decoder delay it keeps
// as the track's (Opus's pre-skip), which its times count from. Any other muxer must
// store every time from zero, so the output starts where the packet decodes.
double TMMStream_base::CopyStartOffer(const AVPacket& pkt, const TCopySource& source,
                                      double placed) const {
    const double tick = av_q2d(source.time_base);
    const AVOutputFormat& format = *Fowner.output_context()->oformat;
    const bool shown = pkt.pts != AV_NOPTS_VALUE;
    const std::int64_t first = pkt.dts != AV_NOPTS_VALUE ? pkt.dts : pkt.pts;
    const double decoded = first != AV_NOPTS_VALUE ? double(first) * tick : placed;
    if (format.flags & AVFMT_TS_NEGATIVE) {
        // A packet an edit list cuts away shows nothing: the output starts where the source's
        // timeline does, and such packets keep their times before it, so the muxer's edit
        // list hides them again.
        const double floor = pkt.flags & AV_PKT_FLAG_DISCARD ? 0.0 : -HUGE_VAL;
        return std::max(shown ? double(pkt.pts) * tick + SkippedSeconds(pkt, source.sample_rate)
                              : decoded,
                        floor);
    }
    if (StoresNoDecodingTimes(format) && shown)
        return std::fmin(double(pkt.pts) * tick + source.kept_codec_delay, Fsource_start);
    return decoded;
}

// Called with the source's record locked. The first video packet sets up the reading of its
// pictures' order, the first sound packet the silence of its format.
TMMStream_base::TCopySource TMMStream_base::TakeCopySource(const AVStream& stream) {
    const AVCodecParameters& par = *stream.codecpar;
    if (par.codec_type == AVMEDIA_TYPE_VIDEO && !Fcopy_times)
        Fcopy_times = std::make_unique<TCopiedPictureTimes>(par);
    if (par.codec_type == AVMEDIA_TYPE_AUDIO && Fsound_until_pictures_end &&
        !Fcopied_silence.prepared() && !Fcopied_silence.prepare(par, Fav_stream->time_base))
        AddLogFmt(LK_WARNING, "No silence can be made for the copied sound of \"%s\"",
                  description());
    return {
        stream.time_base, stream.avg_frame_rate,
        par.codec_type,   par.video_delay,
        par.sample_rate,  KeptCodecDelay(*Fowner.output_context()->oformat, par, stream.time_base)};
}

// A copied sound that is to last as long as the pictures is silent, in its own format, from
// the output's start or its last packet's end up to each packet (a joined part without
// sound, a late start).
bool TMMStream_base::WriteCopiedSound(AVPacket& pkt) {
    if (EncoderJudgeOn(EEncoderJudge::RepeatedSound) &&
        !Frepeated_sound.Place(pkt, Fav_stream->time_base))
        return true;
    if (Fsound_until_pictures_end && pkt.pts != AV_NOPTS_VALUE) {
        if (!FillCopiedSilence(pkt.pts, false)) return false;
        const std::int64_t length = pkt.duration > 0 ? pkt.duration : Fcopied_silence.frame_ticks();
        Fcopied_sound_end = std::max(Fcopied_sound_end, pkt.pts + length);
    }
    return WritePacket(pkt);
}

// Whole silent frames from where the copied sound ends: up to `until` without reaching into
// what follows, or `past` it, the last frame covering it.
bool TMMStream_base::FillCopiedSilence(std::int64_t until, bool past) {
    const std::int64_t ticks = Fcopied_silence.frame_ticks();
    if (ticks <= 0) return true;
    const std::int64_t last_start = past ? until - 1 : until - ticks;
    while (Fcopied_sound_end <= last_start) {
        TPacket silent;
        if (!Fcopied_silence.make(Fcopied_sound_end, silent)) {
            Foutput_failed = true;
            return false;
        }
        Fcopied_sound_end += ticks;
        if (!WritePacket(*silent.get())) return false;
    }
    return true;
}

// A copied picture is written once its presentation time is known; one whose time cannot
// be known refuses the copy: a player would show it at the wrong time.
bool TMMStream_base::WriteCopiedPicture(TPacket packet) {
    if (Foutput_failed) return false;
    if (!EncoderJudgeOn(EEncoderJudge::CopiedPictureTimes)) return WritePacket(*packet.get());
    std::deque<TPacket> ready;
    if (!Fcopy_times->Take(std::move(packet), ready)) {
        AddLogFmt(LK_ERROR,
                  "The pictures of \"%s\" tell no presentation times and their order cannot be "
                  "read: the video can be encoded, not copied",
                  description());
        Foutput_failed = true;
        return false;
    }
    return WriteReadyPictures(ready);
}

bool TMMStream_base::WriteReadyPictures(std::deque<TPacket>& ready) {
    bool written = true;
    for (TPacket& picture : ready)
        written = written && WritePacket(*picture.get());
    return written;
}

// Matroska stores no decoding times, and FFmpeg's reader can tell a reordered video stream's
// only once it has seen as many pictures as the decoder holds back: the first ones come
// without. A muxer left to guess them from their presentation times puts them ahead of the
// real ones that follow, and refuses the stream. As FFmpeg's own stream copy does, the first
// picture decodes the decoder's delay before it is shown, and each further one a picture's
// length after the one before, never after its own presentation.
void TMMStream_base::FillCopyDecodingTime(AVPacket& pkt, const TCopySource& source, double placed) {
    const double time_base = av_q2d(source.time_base);
    if (source.type != AVMEDIA_TYPE_VIDEO || time_base <= 0) return;
    std::int64_t length = pkt.duration;
    if (length <= 0 && source.frame_rate.num > 0 && source.frame_rate.den > 0)
        length = av_rescale_q(1, av_inv_q(source.frame_rate), source.time_base);
    if (pkt.dts == AV_NOPTS_VALUE && pkt.pts != AV_NOPTS_VALUE) {
        const std::int64_t guess = std::isnan(Fcopy_next_dts)
                                       ? pkt.pts - std::int64_t(source.video_delay) * length
                                       : std::llround(Fcopy_next_dts / time_base);
        pkt.dts = std::min(guess, pkt.pts);
    } else if (pkt.dts == AV_NOPTS_VALUE) {
        // A picture without either time (a DVD title's pictures whose packets start with
        // none, an elementary stream's) decodes a picture after the one before; the first
        // where the input placed it, else at the start.
        const double at = !std::isnan(Fcopy_next_dts) ? Fcopy_next_dts
                          : std::isfinite(placed)     ? placed
                                                      : 0.0;
        pkt.dts = std::llround(at / time_base);
    }
    if (pkt.dts != AV_NOPTS_VALUE)
        Fcopy_next_dts = double(pkt.dts + std::max<std::int64_t>(length, 0)) * time_base;
    // A muxer ends a picture without a length where it starts (MP4's edit list would hide it).
    if (pkt.duration <= 0 && length > 0) pkt.duration = length;
}

bool TMMStream_base::WritePacket(AVPacket& pkt, const TCodedFrameInfo* coded_frame) {
    pkt.stream_index = Fav_stream->index;
    if (!Fraw_copy) {
        pkt.pos = Ftotal_size;
        Ftotal_size += pkt.size;
    }
    if (Fowner.write_packet(*this, pkt, coded_frame)) return true;
    Foutput_failed = true;
    return false;
}

bool TMMStream_base::encode_frame() {
    if (Fcompleted) return !Foutput_failed;
    const double duration = Fowner.end_time();
    if ((Fframe_max > 0 && FFrames_Encoded >= Fframe_max) ||
        (duration > 0 && Finpts_current >= duration))
        return encode_end();
    if (media_type() == AVMEDIA_TYPE_AUDIO && Fencoder) EncodeAudioFrames(false);
    if (media_type() == AVMEDIA_TYPE_SUBTITLE && Fsubtitle_encoder) EncodeSubtitles();
    Finpts_next = Finpts_current + Fsample_duration;
    return Flast_error >= 0 && !Foutput_failed;
}

bool TMMStream_base::encode_end() {
    if (Fcompleted) return true;
    Fcompleted = true;
    const bool ended = EndStream();
    // Nothing more comes from this stream: the others' packets need not wait for it.
    if (Fav_stream) Fowner.lock_stream(Fav_stream->index, std::numeric_limits<double>::quiet_NaN());
    return ended;
}

bool TMMStream_base::EndStream() {
    Frepeated_sound.Report(description());
    if (Fcopy_times) {
        std::deque<TPacket> ready;
        Fcopy_times->Finish(ready);
        if (!WriteReadyPictures(ready)) return false;
    }
    if (!Fencoder && !Fsubtitle_encoder) return false;
    switch (media_type()) {
    case AVMEDIA_TYPE_AUDIO:
        FlushAudioChain();
        Fsound_gaps.Report();
        EncodeAudioFrames(true);
        DrainEncoder();
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        EndSubtitles();
        break;
    case AVMEDIA_TYPE_VIDEO:
        EndVideo();
        Fpicture_gaps.Report();
        DrainEncoder();
        break;
    default:
        DrainEncoder();
        break;
    }
    return Flast_error >= 0 && !Foutput_failed;
}

// What a muxer needs of a coded picture: its type from the encoder's quality statistics
// (byte 4), and its numbers in coding and display order.
TCodedFrameInfo TMMStream_base::DescribeCodedFrame(const AVPacket& pkt) {
    TCodedFrameInfo frame;
    std::size_t size = 0;
    const std::uint8_t* stats = av_packet_get_side_data(&pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    if (stats && size > 4) frame.picture_type = stats[4];
    frame.key_frame = (pkt.flags & AV_PKT_FLAG_KEY) != 0;
    frame.coded_picture_number = Fcoded_pictures++;
    frame.display_picture_number =
        pkt.pts != AV_NOPTS_VALUE ? static_cast<std::int32_t>(pkt.pts) : frame.coded_picture_number;
    return frame;
}

bool TMMStream_base::DrainEncoder() {
    if (!Fencoder) return false;
    if (Fencoder->SendFrame(nullptr) == DECSTAT_ERROR) {
        Flast_error = AVERROR_EXTERNAL;
        return false;
    }
    return ReceivePackets();
}

bool TMMStream_base::ReceivePackets() {
    const AVCodecContext* context = Fencoder->Context();
    TPacket pkt;
    EDecoderStatus status;
    while ((status = Fencoder->ReceivePacket(pkt.get())) == DECSTAT_DATA) {
        // Encoders with delayed frames leave the duration open; a picture lasts one tick.
        if (media_type() == AVMEDIA_TYPE_VIDEO && pkt->duration <= 0) pkt->duration = 1;
        // Read while the pts still counts the encoder's frames.
        const TCodedFrameInfo frame = DescribeCodedFrame(*pkt.get());
        if (context) av_packet_rescale_ts(pkt.get(), context->time_base, Fav_stream->time_base);
        const bool written =
            WritePacket(*pkt.get(), media_type() == AVMEDIA_TYPE_VIDEO ? &frame : nullptr);
        pkt.av_init();
        if (!written) return false;
    }
    if (status == DECSTAT_ERROR) Flast_error = AVERROR_EXTERNAL;
    return status != DECSTAT_ERROR;
}

} // namespace pelvor
