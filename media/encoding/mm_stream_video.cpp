// Pictures into an encoder at a constant frame rate. Every decoded picture runs through the
// picture chain into the output size and goes to the next output frame (frame k is due at
// the origin + k x frame duration) while its time stays near that frame's. A source that
// declares its own timeline is shown from its start to its end: black before a late first
// picture, the last one held to the end; any other starts at its first picture's frame where
// the muxer times each picture, else shows it from the output's start. A picture well
// behind is dropped (the output rate is below the input's); one well ahead is preceded by
// repeats of the one before (the output rate is above the input's, or the input skipped). At the
// end the last picture is repeated for as long as the input frames before it lasted. A stream that
// draws subtitles holds its pictures back until the input is a little past them, so the subtitles
// of their time have arrived. The first frame of each of the output's chapters is coded as a key
// frame, so that the chapter starts a GOP (a disc's cell) at its own time rather than at the next
// GOP.
#include "foundation/log.h"
#include "media/encoding/mm_stream_base.h"
#include "media/encoding/params_guard.h"
#include "media/encoding/picture_gap_steps.h"
#include "media/encoding/source_turn.h"
#include "picture/core/pixel_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace pelvor {
namespace {

// Where a picture goes, by how far its time lies from the next output frame's, in frames. A
// picture half a frame or more behind was nearer a frame already encoded and is dropped
// (of two pictures half a frame either side of a frame, the later one is kept). One
// more than kRepeatAhead ahead is preceded by a repeat of the picture before. The band is
// wider than a frame: a picture whose time falls near the middle between two output frames
// (video that starts a fraction of a frame after the audio) with times rounded by its
// container (to milliseconds) must not switch between the two neighbours picture by
// picture, dropping one and repeating the next. A repeat or a drop moves the pictures a
// whole frame, to well inside the band again.
constexpr double kDropBehind = 0.499;
constexpr double kRepeatAhead = 0.6;

constexpr const char* kWholePicture = "letterbox";

// The picture with its pixels' shape as the source's container states it, which players
// take over the codec's (a stream copied with a new display size keeps its codec's).
TZelPictureBase WithSourceAspect(TZelPictureBase picture, const AVStream* source) {
    if (source && source->sample_aspect_ratio.num > 0 && source->sample_aspect_ratio.den > 0)
        picture.sample_aspect_ratio = av_q2d(source->sample_aspect_ratio);
    return picture;
}

// Whether the picture chain left `picture` as the decoder gave it in `frame`.
bool ShowsFramePlanes(const TZelPictureBase& picture, const AVFrame& frame) {
    constexpr int kColourPlanes = 3;
    if (!frame.buf[0]) return false;
    for (int p = 0; p < kColourPlanes; ++p)
        if (picture.data[p] != frame.data[p] || picture.linesize[p] != frame.linesize[p])
            return false;
    return true;
}

// `picture` as a frame over the decoder's own buffers, which it keeps alive: no copy.
bool ReferenceDecodedPicture(const TZelPictureBase& picture, const AVFrame& decoded,
                             AVFrame& frame) {
    av_frame_unref(&frame);
    picture.MapToAVFrame(frame);
    frame.data[3] = nullptr;
    frame.linesize[3] = 0;
    for (int i = 0; i < AV_NUM_DATA_POINTERS && decoded.buf[i]; ++i) {
        frame.buf[i] = av_buffer_ref(decoded.buf[i]);
        if (!frame.buf[i]) {
            av_frame_unref(&frame);
            return false;
        }
    }
    return true;
}

// The turn the display matrix of the first video source asks for (joined parts are shown
// as the first is).
TSourceTurn SourcesTurn(const std::vector<std::shared_ptr<TMultimediaStream>>& sources) {
    for (const auto& source : sources)
        for (const TExtAvStream& entry : source->entries())
            if (entry.St && entry.St->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                return SourceTurn(*entry.St);
    return {};
}

} // namespace

void TMMStream_base::SetUpPictureFilter(const AVCodecContext& context) {
    Fvideo_filter = std::make_unique<TGpImageFilter>();
    Fchain_format = ChainFormatFor(context.pix_fmt);
    const EPixelFormat format = PixelFormatFromAV(Fchain_format);
    if (format != PFMT_NONE) Fvideo_filter->yuvconvert().fmt = format;
    // A picture of another shape than the output's is fitted whole, with bars, never cut;
    // the options may choose otherwise.
    Fvideo_filter->set_padding_method(kWholePicture);
    Fvideo_filter->apply_configuration(Foptions);
    // The pictures are written as a player shows them; a turn the options ask for turns that.
    const TSourceTurn turn = SourcesTurn(Finput_streams);
    Trotate_filter& rotate = Fvideo_filter->rotate();
    rotate.rotation = ThenTurn(turn.rotation, rotate.rotation);
    rotate.mirror = turn.mirror;
    // The encoder takes pictures of its own size and shape: a final size in the options (a
    // picture set-up made for another resolution) would have the chain fit the whole source
    // into that size, and the encoder take only the corner of it that fits its own.
    Fvideo_filter->set_final_width(context.width);
    Fvideo_filter->set_final_height(context.height);
    if (context.sample_aspect_ratio.num > 0 && context.sample_aspect_ratio.den > 0)
        Fvideo_filter->set_final_sample_aspect_ratio(av_q2d(context.sample_aspect_ratio));
    av_frame_unref(Fwork_frame.get());
}

void TMMStream_base::ProcessVideo(TMultimediaStream& S, double ts) {
    // Output frame k shows the input at origin + k x frame duration, the origin the other
    // streams of the output count their times from.
    if (!Fstarted) {
        Finpts_current = StartOutput(ts - Fsource_lead);
        Finpts_next = Finpts_current + Fsample_duration;
    }
    const double previous = Flast_inpts;
    CountReceived(ts);
    if (FFrame_received > 1 && ts > previous) Flast_interval = ts - previous;
    if (FramesAhead(ts) < -kDropBehind) {
        ++FFrame_Dropped;
        return;
    }
    TPendingPicture picture{TAvFramePtr(av_frame_alloc()), {}, ts};
    {
        const TParamsGuard params(S);
        TZelPictureBase filtered;
        const AVFrame* decoded = S.decoded_frame();
        bool chained =
            !params->pict.is_empty() &&
            Fvideo_filter->AVProcess(WithSourceAspect(params->pict, S.av_stream()), filtered);
        if (!chained && decoded) {
            const AVFrame* bridged =
                Fformat_bridge.Convert(*decoded, Fchain_format, Fencoder->Context()->color_range);
            chained = bridged &&
                      Fvideo_filter->AVProcess(
                          WithSourceAspect(TZelPictureBase::FromAVFrame(*bridged), S.av_stream()),
                          filtered);
            decoded = nullptr; // the chain's picture is no longer over the decoder's planes
        }
        if (!picture.frame || !chained || !TakePicture(filtered, decoded, *picture.frame)) {
            Flast_error = AVERROR(EINVAL);
            return;
        }
        picture.pict = TZelPictureBase::FromAVFrame(*picture.frame);
        picture.pict.copy_extras(filtered);
    }
    Fpending_pictures.push_back(std::move(picture));
    // Subtitle packets are muxed near their time while pictures are muxed ahead of theirs:
    // with subtitles to draw, a picture waits until the input is past it by kSubtitleLead.
    const double lead = DrawsSubtitles() ? kSubtitleLead : 0;
    while (!Fpending_pictures.empty() && Fpending_pictures.front().ts + lead <= ts)
        EmitPendingPicture();
}

bool TMMStream_base::DrawsSubtitles() const {
    for (const auto& source : Finput_streams)
        if (source->codec_type() == AVMEDIA_TYPE_SUBTITLE) return true;
    return false;
}

void TMMStream_base::EmitPendingPicture() {
    TPendingPicture picture = std::move(Fpending_pictures.front());
    Fpending_pictures.pop_front();
    if (FramesAhead(picture.ts) < -kDropBehind) {
        ++FFrame_Dropped;
        return;
    }
    const std::lock_guard lock(work_frame_cs);
    if (FFrames_Encoded == 0) FillLeadWithBlack(picture.ts);
    if (FFrames_Encoded == 0) StartPicturesAtFirst(picture.ts);
    NoteSourceGap(picture.ts);
    RepeatPictureUntil(picture.ts);
    if (!VideoOpen()) return;
    // The encoder has no reference to this frame yet: subtitles may still be drawn into it.
    std::swap(Fout_frame, picture.frame);
    out_pic = picture.pict;
    render_stt(out_pic);
    if (!IntoEncoderFormat()) {
        Flast_error = AVERROR(EINVAL);
        return;
    }
    EncodePicture();
}

bool TMMStream_base::IntoEncoderFormat() {
    const AVCodecContext& encoder = *Fencoder->Context();
    if (Fout_frame->format == encoder.pix_fmt) return true;
    const AVFrame* converted =
        Fencoder_bridge.Convert(*Fout_frame, encoder.pix_fmt, encoder.color_range);
    if (!converted) return false;
    std::swap(Fchain_frame, Fout_frame);
    av_frame_unref(Fout_frame.get());
    return av_frame_ref(Fout_frame.get(), converted) >= 0;
}

// A gap in the source's pictures is filled by repeating the picture before it, as a player
// shows it. A long step alone is the source's content (a slide show's still, a screen capture
// that sends nothing while nothing moves): the log says where and for how long only where the
// reader passed over damaged data within it, which lost what the stretch held, or where the
// source declares its span and the stills it holds (a DVD title), against which any other
// stretch without pictures is a lack. A hold the source declares is no gap.
void TMMStream_base::NoteSourceGap(double ts) {
    const double step = ts - Fshown_ts - Fowner.declared_held(Fshown_ts, ts);
    if (Fshown_step > 0 && StepsPastGap(step, Fshown_step) && step > 2 * Fsample_duration &&
        (Fowner.declared_end() || SourceLost(Fshown_ts, ts)))
        Fpicture_gaps.Say(Fshown_ts, step);
    if (step > 0 && std::isfinite(step)) Fshown_step = step;
    Fshown_ts = ts;
}

bool TMMStream_base::SourceLost(double from, double to) const {
    return AnySource([&](const IFFmpegInputFile& file) { return file.lost_within(from, to); });
}

bool TMMStream_base::SourceJoined(double from, double to) const {
    return AnySource([&](const IFFmpegInputFile& file) { return file.joint_within(from, to); });
}

bool TMMStream_base::AnySource(const std::function<bool(const IFFmpegInputFile&)>& asks) const {
    for (const auto& source : Finput_streams)
        for (const TExtAvStream& entry : source->entries())
            if (entry.owner && asks(*entry.owner)) return true;
    return false;
}

void TMMStream_base::FillLeadWithBlack(double ts) {
    if (!Fowner.declared_end() || !VideoOpen() || FramesAhead(ts) <= kRepeatAhead) return;
    const AVCodecContext& context = *Fencoder->Context();
    TAvFramePtr black(av_frame_alloc());
    if (!black) return;
    black->format = context.pix_fmt;
    black->width = context.width;
    black->height = context.height;
    black->sample_aspect_ratio = context.sample_aspect_ratio;
    black->color_range = context.color_range;
    if (av_frame_get_buffer(black.get(), 0) < 0) return;
    const std::array<std::ptrdiff_t, 4> linesizes{black->linesize[0], black->linesize[1],
                                                  black->linesize[2], black->linesize[3]};
    if (av_image_fill_black(black->data, linesizes.data(), context.pix_fmt, context.color_range,
                            context.width, context.height) < 0)
        return;
    AddLogFmt(LK_WARNING, "Video: the source has no picture from %.3f s for %.3f s; black fills it",
              Forigin, ts - Forigin);
    std::swap(Fout_frame, black);
    while (FramesAhead(ts) > kRepeatAhead && EncodePicture()) {
    }
    std::swap(Fout_frame, black);
}

// A muxer that times each picture itself (Matroska, TS) starts the pictures at the output
// frame the first one falls on, as the later ones fall on theirs: repeating the first from
// the output's start would show it early and add pictures the source lacks (sound that
// starts a fraction of a frame earlier, a Matroska file's first picture at 23 ms). One whose
// pictures follow each other at the fixed rate from the file's start (MP4, AVI, program
// streams) shows the first from the start, as players of such files do.
void TMMStream_base::StartPicturesAtFirst(double ts) {
    const AVFormatContext* output = Fowner.output_context();
    if (!output || !output->oformat || !(output->oformat->flags & AVFMT_VARIABLE_FPS)) return;
    // The first frame whose band takes the picture, as RepeatPictureUntil places later ones.
    const double first = std::ceil(FramesAhead(ts) - kRepeatAhead);
    if (!(first > 0)) return;
    FFrames_Encoded = int(std::min(first, double(std::numeric_limits<int>::max() / 2)));
    Finpts_current = Forigin + FFrames_Encoded * Fsample_duration;
    Finpts_next = Finpts_current + Fsample_duration;
}

bool TMMStream_base::VideoLimitReached() const {
    const double duration = Fowner.end_time();
    return (Fframe_max > 0 && FFrames_Encoded >= Fframe_max) ||
           (duration > 0 && Finpts_current >= duration);
}

double TMMStream_base::FramesAhead(double ts) const {
    return (ts - Forigin) / Fsample_duration - FFrames_Encoded;
}

// The picture shown so far fills the output frames until `ts` is within reach.
void TMMStream_base::RepeatPictureUntil(double ts) {
    while (VideoOpen() && FFrames_Encoded > 0 && FramesAhead(ts) > kRepeatAhead) {
        if (!EncodePicture()) return;
        ++FFrame_Duplicated;
    }
}

bool TMMStream_base::VideoOpen() const {
    return !Fcompleted || Fvideo_ending;
}

// A picture the chain left as decoded is handed on by reference to the decoder's buffers,
// unless subtitles are to be drawn into it: the decoder may still predict from them. Any
// other picture lives in the filter's or the decoder's memory until the next one and is
// copied once, into pooled memory. Either way the encoder keeps references (repeats and
// pictures it holds back cost no copy, fresh memory no page faults).
bool TMMStream_base::TakePicture(const TZelPictureBase& filtered, const AVFrame* decoded,
                                 AVFrame& frame) {
    if (decoded && !DrawsSubtitles() && ShowsFramePlanes(filtered, *decoded))
        return ReferenceDecodedPicture(filtered, *decoded, frame);
    return PooledCopyOfPicture(filtered, frame);
}

// An alpha plane is not copied.
bool TMMStream_base::PooledCopyOfPicture(const TZelPictureBase& picture, AVFrame& frame) {
    constexpr int kAlign = 64;
    constexpr int kColourPlanes = 3;
    av_frame_unref(&frame);
    picture.MapToAVFrame(frame);
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const int size = av_image_get_buffer_size(format, frame.width, frame.height, kAlign);
    if (!descriptor || size <= 0) return false;
    if (!Fpicture_pool || Fpicture_pool_size != size) {
        Fpicture_pool.reset(av_buffer_pool_init(static_cast<std::size_t>(size), av_buffer_alloc));
        Fpicture_pool_size = size;
    }
    TAvBufferRefPtr buffer(Fpicture_pool ? av_buffer_pool_get(Fpicture_pool.get()) : nullptr);
    if (!buffer) return false;
    std::uint8_t* planes[4] = {};
    int strides[4] = {};
    if (av_image_fill_arrays(planes, strides, buffer->data, format, frame.width, frame.height,
                             kAlign) < 0)
        return false;
    const int plane_count = std::min(av_pix_fmt_count_planes(format), kColourPlanes);
    for (int p = 0; p < plane_count; ++p) {
        if (!frame.data[p]) continue;
        const int height = p == 1 || p == 2
                               ? AV_CEIL_RSHIFT(frame.height, descriptor->log2_chroma_h)
                               : frame.height;
        av_image_copy_plane(planes[p], strides[p], frame.data[p], frame.linesize[p],
                            av_image_get_linesize(format, frame.width, p), height);
    }
    for (int p = 0; p < 4; ++p) {
        frame.data[p] = p < kColourPlanes ? planes[p] : nullptr;
        frame.linesize[p] = p < kColourPlanes ? strides[p] : 0;
    }
    frame.buf[0] = buffer.release();
    return true;
}

bool TMMStream_base::StartsChapter(int frame) const {
    const AVFormatContext* output = Fowner.output_context();
    if (!output || frame <= 0) return false;
    // Only rounding is allowed for: a frame starting before its chapter would leave the cut,
    // which comes at the first key frame at or after the chapter, at the next GOP.
    constexpr double kRounding = 1e-9;
    const double start = frame * Fsample_duration;
    for (unsigned i = 0; i < output->nb_chapters; ++i) {
        const AVChapter& chapter = *output->chapters[i];
        const double at = double(chapter.start) * av_q2d(chapter.time_base);
        if (at > start - Fsample_duration + kRounding && at <= start + kRounding) return true;
    }
    return false;
}

bool TMMStream_base::EncodePicture() {
    if (!VideoOpen()) return false;
    if (VideoLimitReached()) {
        if (!Fvideo_ending) encode_end();
        return false;
    }
    AVFrame& frame = *Fwork_frame;
    if (av_frame_ref(&frame, Fout_frame.get()) < 0) {
        Flast_error = AVERROR(ENOMEM);
        return false;
    }
    frame.pts = FFrames_Encoded;
    if (StartsChapter(FFrames_Encoded)) frame.pict_type = AV_PICTURE_TYPE_I;
    const EDecoderStatus status = Fencoder->SendFrame(&frame);
    av_frame_unref(&frame);
    ++FFrames_Encoded;
    Finpts_current = Forigin + FFrames_Encoded * Fsample_duration;
    Finpts_next = Finpts_current + Fsample_duration;
    if (status == DECSTAT_ERROR) {
        Flast_error = AVERROR_EXTERNAL;
        return false;
    }
    return ReceivePackets() && !Foutput_failed;
}

// Called by encode_end, with the stream already marked completed: the waiting pictures are
// encoded and the last one fills its time.
void TMMStream_base::EndVideo() {
    const std::lock_guard lock(work_frame_cs);
    Fvideo_ending = true;
    while (!Fpending_pictures.empty())
        EmitPendingPicture();
    // The last picture lasts as the steps before it did, but not past the end its file's
    // container states (two stills 2 s apart in a file of 2.04 s end at 2.04 s). A source that
    // declares its own length (a DVD title, a photo shown for a while) shows its last picture
    // up to it, the lack said.
    double end = Flast_inpts + Flast_interval;
    if (const std::optional<double> stated = Fowner.stated_picture_end();
        stated && *stated > Flast_inpts)
        end = std::min(end, *stated);
    const std::optional<double> declared_end = Fowner.declared_end();
    if (declared_end && *declared_end > end && FFrames_Encoded > 0) {
        end = *declared_end;
        NoteSourceGap(end);
    }
    while (Fencoder && FFrames_Encoded > 0 && FramesAhead(end) > kRepeatAhead &&
           !VideoLimitReached()) {
        if (!EncodePicture()) break;
        ++FFrame_Duplicated;
    }
    Fvideo_ending = false;
    if (FFrame_Dropped > 0)
        AddLogFmt(LK_WARNING,
                  "Video: %d of %d source pictures dropped: they came faster than the output's "
                  "%.3f pictures a second, or behind their time",
                  FFrame_Dropped, FFrame_received, 1 / Fsample_duration);
}

double TMMStream_base::pictures_end() const {
    return media_type() == AVMEDIA_TYPE_VIDEO && FFrames_Encoded > 0 ? Finpts_current : 0;
}

bool TMMStream_base::Getoutput_pict(TZelPictureBase& picture) const {
    if (media_type() != AVMEDIA_TYPE_VIDEO || Fraw_copy) return false;
    const std::lock_guard lock(work_frame_cs);
    if (out_pic.is_empty()) return false;
    picture.free(true);
    return picture.copy(out_pic);
}

} // namespace pelvor
