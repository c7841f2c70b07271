// The set-up of an output stream: sources, the FFmpeg stream, and the copy or the encoder.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <typeinfo>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "foundation/format.h"
#include "foundation/log.h"
#include "media/encoding/encoder_thread.h"
#include "media/encoding/in_band_parameter_sets.h"
#include "media/encoding/mm_stream_base.h"
#include "media/encoding/output_codec_support.h"
#include "media/encoding/picture_spacing.h"
#include "media/encoding/source_picture_times.h"
#include "media/encoding/stream_default_options.h"
#include "media/ffmpeg_names.h"
#include "media/options/expression_evaluator.h"
#include "picture/core/pixel_format.h"

namespace pelvor {
namespace {

// One tick is a millisecond; OpenSubtitleEncoder() gives this base to both the encoder context and
// the output stream.
constexpr ::AVRational kSubtitleTimeBase{1, 1000};

// Planar formats are folded onto their packed twins first, so s16p counts as s16. Float, double
// and an unknown format (AV_SAMPLE_FMT_NONE) give false.
bool IsIntegerSampleFormat(AVSampleFormat format) {
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_U8 || packed == AV_SAMPLE_FMT_S16 ||
           packed == AV_SAMPLE_FMT_S32 || packed == AV_SAMPLE_FMT_S64;
}

// The option's text is evaluated as an expression and rounded to the nearest whole number, so
// "29.6" gives 30. A missing option gives `fallback`.
std::int64_t OptionNumber(const TOptionLines& options, std::string_view name,
                          std::int64_t fallback) {
    std::string text;
    if (!OptionValue(options, name, text)) return fallback;
    const double value = EvaluateExpression(text, double(fallback));
    // llround() has no defined result for NaN or infinity, so those take the fallback before any
    // rounding.
    return std::isfinite(value) ? std::llround(value) : fallback;
}

// "num/den" or a number, as a time base or an aspect ratio; `fallback` when it does not read.
::AVRational OptionRational(const TOptionLines& options, std::string_view name,
                            ::AVRational fallback) {
    std::string text;
    if (!OptionValue(options, name, text)) return fallback;
    // A fraction is kept as its two halves instead of passing through a double: "30000/1001" gives
    // exactly {30000, 1001}, not an approximation of 29.97.
    const std::size_t slash = text.find('/');
    if (slash != std::string::npos) {
        const double num = EvaluateExpression(text.substr(0, slash), 0);
        const double den = EvaluateExpression(text.substr(slash + 1), 0);
        // The limits keep both rounded halves inside an int, and a NaN fails the comparisons, so
        // it ends at the fallback too.
        if (num > 0 && den > 0 && num < INT32_MAX && den < INT32_MAX)
            return {int(std::llround(num)), int(std::llround(den))};
        return fallback;
    }
    const double value = EvaluateExpression(text, 0);
    // A plain number becomes the nearest fraction with terms up to 2^20: "0.04" gives 1/25. Zero,
    // negative values and NaN take the fallback.
    return value > 0 ? av_d2q(value, 1 << 20) : fallback;
}

// Of the encoder's formats the pictures can reach (through the chain, or from it through
// libswscale), the one nearest `asked` as ffmpeg chooses it (full-range 4:4:4 becomes 4:4:4,
// 8-bit RGB for FFV1 bgr0, a palette RGB); the encoder's first when nothing was asked.
AVPixelFormat NearestEncoderFormat(const AVPixelFormat* listed, AVPixelFormat asked) {
    std::vector<AVPixelFormat> reachable;
    // `listed` ends with AV_PIX_FMT_NONE, as FFmpeg's format lists do. A format stays if either
    // PixelFormatFromAV() knows it or libswscale can write it.
    for (const AVPixelFormat* f = listed; *f != AV_PIX_FMT_NONE; ++f)
        if (PixelFormatFromAV(*f) != PFMT_NONE || sws_isSupportedOutput(*f))
            reachable.push_back(*f);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(asked);
    // AV_PIX_FMT_NONE has no descriptor, so a missing or unreadable format name ends here, and so
    // does an encoder with no reachable format.
    if (!descriptor || reachable.empty()) return listed[0];
    // The FFmpeg call below walks the list up to this end mark; without it, it would read past the
    // vector.
    reachable.push_back(AV_PIX_FMT_NONE);
    // Tells the chooser whether losing transparency counts as a loss: only when the asked format
    // has an alpha channel.
    const int has_alpha = (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    return avcodec_find_best_pix_fmt_of_list(reachable.data(), asked, has_alpha, nullptr);
}

// A copy is shown turned as its source is: the muxers that carry a display matrix (MP4, MOV)
// write it from the stream's side data, as ffmpeg's copy does.
bool CopyDisplayMatrix(const AVStream& source, AVStream& copy) {
    std::size_t size = 0;
    const std::uint8_t* matrix = av_stream_get_side_data(&source, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix) return true;
    // The new block belongs to the copy's stream and is freed with it. A source without a matrix
    // is no failure; false means only that this allocation failed.
    std::uint8_t* kept = av_stream_new_side_data(&copy, AV_PKT_DATA_DISPLAYMATRIX, size);
    if (!kept) return false;
    std::copy_n(matrix, size, kept);
    return true;
}

// The deprecated "J" layouts: YUV that spans the full 0-255 range.
bool FullRangeYuv(AVPixelFormat format) {
    constexpr AVPixelFormat kFullRange[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P,
                                            AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ440P,
                                            AV_PIX_FMT_YUVJ411P};
    return std::find(std::begin(kFullRange), std::end(kFullRange), format) != std::end(kFullRange);
}

// The option lines the set-up writes into the codec context itself; the rest reach FFmpeg
// as the encoder's options.
const std::string_view kConsumedOptions[] = {"codec",   "sample_fmt", "ar",     "ac",
                                             "ab",      "b",          "width",  "height",
                                             "pix_fmt", "time_base",  "aspect", "channel_layout"};

// Works on a copy, because Foptions must keep the consumed lines: description() and bitrate() read
// "width", "codec" or "b" from it later.
TOptionLines EncoderOptionLines(const TOptionLines& options) {
    TOptionLines lines = options;
    for (std::string_view name : kConsumedOptions)
        RemoveOption(lines, name);
    return lines;
}

} // namespace

TMMStream_base::TMMStream_base(IEncoderStreamOwner& owner, int index)
    : Fowner(owner), Findex(index), Fwork_frame(av_frame_alloc()), Fchain_frame(av_frame_alloc()),
      Fout_frame(av_frame_alloc()) {}

// done_encoding() may already have run; it resets pointers and empties containers, so a second
// pass finds nothing left to release.
TMMStream_base::~TMMStream_base() {
    done_encoding();
    out_pic.free(true); // kept after the encode, for a last look at the picture
}

// This also changes media_type(), which asks the encoder found here first, and so decides which
// sources add_source() takes from then on.
void TMMStream_base::set_codec_id(TCodecID id) {
    Fcodec_id = id;
    Fav_codec = FindEncoderById(CodecIdToFFmpeg(id));
    // FFmpeg files the "ssa" and "srt" encoders under the newer ids of the same formats
    // (ASS, SubRip), so only their names find them.
    if (!Fav_codec && id != TCodecID::None) Fav_codec = FindEncoderByName(CodecIdToName(id));
}

// The encoder's type wins. Without an encoder Fmedia_type answers, which InitRawCopy() fills from
// the last source when it is still unknown.
AVMediaType TMMStream_base::media_type() const {
    return Fav_codec ? Fav_codec.type() : Fmedia_type;
}

// Until init_encoding() has made the FFmpeg stream, and again after done_encoding(), the index
// given to the constructor answers.
int TMMStream_base::stream_index() const {
    return Fav_stream ? Fav_stream->index : Findex;
}

int TMMStream_base::stream_id() const {
    return Fav_stream ? Fav_stream->id : Fstream_id;
}

// Can be called before or after the set-up: the kept number is applied by init_encoding() when it
// is above zero, and a stream that already exists takes it at once.
void TMMStream_base::set_stream_id(int id) {
    Fstream_id = id;
    if (Fav_stream) Fav_stream->id = id;
}

// An open encoder reports the rate it really works with, which may differ from the one asked;
// before that the "b" line counts, or 0 without one.
std::int64_t TMMStream_base::bitrate() const {
    if (Fencoder && Fencoder->Context()) return Fencoder->Context()->bit_rate;
    return OptionNumber(Foptions, "b", 0);
}

// A source already in the list gives true and is not added twice. A stream of unknown type takes
// any source. A video stream also takes subtitles, which process() hands to
// ProcessOverlaySubtitle().
bool TMMStream_base::add_source(const std::shared_ptr<TMultimediaStream>& source) {
    if (!source) return false;
    if (is_source(source.get())) return true;
    const AVMediaType mine = media_type();
    const AVMediaType theirs = source->codec_type();
    const bool accepted = mine == AVMEDIA_TYPE_UNKNOWN || mine == theirs ||
                          (theirs == AVMEDIA_TYPE_SUBTITLE &&
                           (mine == AVMEDIA_TYPE_VIDEO || mine == AVMEDIA_TYPE_SUBTITLE));
    if (accepted) Finput_streams.push_back(source);
    return accepted;
}

// Compares objects, not contents: two sources opened on the same file count as different.
bool TMMStream_base::is_source(const IMultimediaStream* source) const {
    for (const auto& input : Finput_streams)
        if (input.get() == source) return true;
    return false;
}

// The order matters: the defaults need the encoder, the copy or encoder set-up reads the options
// the defaults fill in, and the container check reads the codec parameters that set-up leaves in
// the stream.
bool TMMStream_base::init_encoding() {
    if (Fav_stream) return true;
    AVFormatContext* output = Fowner.output_context();
    if (!output) return false;
    if (Finput_streams.empty()) {
        AddLog(LK_ERROR, "At least one stream source is required for each output stream");
        return false;
    }
    std::string codec_name;
    // An id set by the caller wins; the "codec" line is read only while there is none.
    if (Fcodec_id == TCodecID::None && OptionValue(Foptions, "codec", codec_name))
        set_codec_id(CodecIdFromName(codec_name));

    Fav_stream = avformat_new_stream(output, nullptr);
    if (!Fav_stream) {
        AddLog(LK_ERROR, "Unable to create a av_stream. Can't continue");
        return false;
    }
    // Zero or a negative number leaves the id to FFmpeg.
    if (Fstream_id > 0) Fav_stream->id = Fstream_id;
    // The encoder is settled first: its sample formats decide the defaults.
    if (!Fraw_copy) Fav_codec = EncoderToOpen();
    if (!FillDefaultOptions()) return false;
    if (!(Fraw_copy ? InitRawCopy() : InitEncoder()) || !OutputCarriesStream()) return false;
    // Comes after the copy or encoder set-up because it starts Finpts_next from the
    // Fsample_duration chosen there.
    FinishSetup();
    return true;
}

// Fills Foptions from every source stream of this stream's own type. False comes only from
// FastestSourceRate(), when the job is cancelled during its read.
bool TMMStream_base::FillDefaultOptions() {
    const AVMediaType type = media_type();
    TStreamDefaultsContext context;
    context.encoder = Fav_codec;
    context.encoder_codec_name = std::string(CodecIdToName(Fcodec_id));
    const AVFormatContext* output = Fowner.output_context();
    context.output_format_name = output && output->oformat ? output->oformat->name : "";
    if (type == AVMEDIA_TYPE_SUBTITLE) {
        if (const auto main_video = Fowner.MainInputVideoStream())
            context.main_video_options = main_video->options();
    }
    // A copy keeps the source's times: only an encoder needs the rate, which may take a read
    // of the source's pictures.
    if (type == AVMEDIA_TYPE_VIDEO && !Fraw_copy &&
        VideoRateFromSource(Foptions, context.output_format_name) &&
        !FastestSourceRate(context.measured_rate))
        return false;
    // Entries of another type are passed over, so a subtitle laid over a video does not shape the
    // video's defaults.
    for (const auto& source : Finput_streams)
        for (const TExtAvStream& entry : source->entries())
            if (entry.St && entry.St->codecpar->codec_type == type)
                FillStreamDefaultOptions(Foptions, *entry.St, context);
    return true;
}

// Joined sources (files of a cluster, parts of a list) play one after another at one output
// rate: the fastest of them, or the pictures of a faster part after a slower one are lost.
bool TMMStream_base::FastestSourceRate(::AVRational& fastest) const {
    // A rate of 0/1 stands for "not measured". It is returned with true when the judge is off or
    // no source tells a rate; false means only that the read was cancelled.
    fastest = {0, 1};
    if (!EncoderJudgeOn(EEncoderJudge::OutputRate)) return true;
    // Reading picture times can take long on a large file, so the owner can stop it and is told
    // how far it has come.
    const TPictureTimesWatch watch{
        .cancelled = [this] { return Fowner.cancelled(); },
        .progress = [this](std::int64_t read,
                           std::int64_t size) { Fowner.source_read(read, size); },
    };
    for (const auto& source : Finput_streams)
        for (const TExtAvStream& entry : source->entries()) {
            if (!entry.St || entry.St->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            const TPictureTimes times = ReadPictureTimes(entry, watch);
            if (times.cancelled) return false;
            const double tick = PictureTick(entry.St->time_base, entry.St->r_frame_rate);
            const ::AVRational rate =
                SourceFrameRate(*entry.St, FastestPictureRate(times.times, tick));
            // av_cmp_q() compares the fractions exactly, without rounding to a double, so 30/1
            // beats 30000/1001. Parts at 24000/1001, 25/1 and 24/1 leave 25/1.
            if (rate.num > 0 && (fastest.num <= 0 || av_cmp_q(rate, fastest) > 0)) fastest = rate;
        }
    return true;
}

// Sets the stream up to take packets unchanged: the sources must match, the last one's parameters
// become the output's, and then the fields that depend on the output format are adjusted.
bool TMMStream_base::InitRawCopy() {
    std::vector<AVStream*> sources;
    // Kept in step with sources.back(), since TakeInBandParameterSets() takes the whole entry and
    // not just its AVStream.
    TExtAvStream last_entry;
    for (const auto& source : Finput_streams)
        for (const TExtAvStream& entry : source->entries())
            if (entry.St) {
                sources.push_back(entry.St);
                last_entry = entry;
            }
    // init_encoding() has checked that there are sources, but their entries may still hold no
    // FFmpeg stream.
    if (sources.empty()) {
        AddLog(LK_ERROR, "At least one stream source is required for each output stream");
        return false;
    }
    // Packets of every source go into one stream: they must be alike, language included.
    for (const AVStream* source : sources) {
        // Only results below SameFormat pass. Each source is held against the first one, so a
        // single odd part refuses the whole copy.
        if (Match(sources.front(), source) >= TStreamMatch::SameFormat) {
            AddLog(LK_ERROR, "In raw copy mode, all input streams must exactly match output "
                             "streams");
            return false;
        }
    }
    for (const auto& input : Finput_streams) {
        // CopyPacket() works from the source's cached packet, so no decoder is needed. The
        // exception is a subtitle limited to forced ones: FFmpeg marks those on the decoded
        // rectangles, not on the packet.
        input->set_need_copy(true);
        input->set_need_decode(input->codec_type() == AVMEDIA_TYPE_SUBTITLE &&
                               input->only_forced_sub());
    }
    const AVStream& last = *sources.back();
    if (Fmedia_type == AVMEDIA_TYPE_UNKNOWN) Fmedia_type = last.codecpar->codec_type;
    AVCodecParameters& par = *Fav_stream->codecpar;
    // This overwrites everything in `par`, extradata included, so the changes to aspect, tag and
    // block_align must come after it.
    if (avcodec_parameters_copy(&par, last.codecpar) < 0) return false;
    Fav_stream->disposition = last.disposition;
    if (!CopyDisplayMatrix(last, *Fav_stream)) return false;
    // Only a proposal: a muxer may put its own time base here when it writes the header, which is
    // why CopyPacket() reads the stream's value again for each packet.
    Fav_stream->time_base = last.time_base;
    // The container's aspect, where it gives one, is the one a player shows; muxers refuse a
    // stream whose own aspect and its parameters' differ (a DV AVI's header says 1:1, its
    // frames 16:15), so both take the same.
    if (last.sample_aspect_ratio.num > 0 && last.sample_aspect_ratio.den > 0)
        par.sample_aspect_ratio = last.sample_aspect_ratio;
    Fav_stream->sample_aspect_ratio = par.sample_aspect_ratio;
    std::string language;
    if (metadata_get(last.metadata, "language", language, 0))
        metadata_set(&Fav_stream->metadata, "language", language, 0);
    // The source's tag stays only where the output format reads it back as the same codec.
    const AVOutputFormat* format = Fowner.output_context()->oformat;
    // The tag is kept in three cases: the format has no tag table, its table reads the tag as this
    // codec, or it has no tag for the codec at all. An XVID tag from an AVI fits none of them in
    // MP4, which has its own tag for MPEG-4 video.
    const bool keep_tag =
        !format->codec_tag ||
        av_codec_get_id(format->codec_tag, last.codecpar->codec_tag) == par.codec_id ||
        av_codec_get_tag(format->codec_tag, par.codec_id) == 0;
    // Zero lets the muxer choose its own tag for the codec.
    if (!keep_tag) par.codec_tag = 0;
    // Without them the muxer takes no picture; with none found it says so itself.
    TakeInBandParameterSets(last_entry, *format, par);
    // The value comes from the source's container. For AC-3 it is always cleared, for MP3 only
    // when it is 1; other MP3 values stay.
    if (par.codec_id == AV_CODEC_ID_AC3 ||
        (par.codec_id == AV_CODEC_ID_MP3 && par.block_align == 1))
        par.block_align = 0;
    // A copy has no fixed step, so encode_frame() leaves Finpts_next equal to Finpts_current.
    Fsample_duration = 0;
    return true;
}

// A container without a place for the codec would take the stream as data no player reads,
// and the job would end as if it had succeeded.
bool TMMStream_base::OutputCarriesStream() {
    const AVOutputFormat& format = *Fowner.output_context()->oformat;
    const AVCodecParameters& par = *Fav_stream->codecpar;
    // The namespace must be spelled out: the bare name would find this member function instead of
    // the free one that makes the check.
    if (pelvor::OutputCarriesStream(format, par, Fav_stream->time_base)) return true;
    const std::string carriers = ContainersCarryingStream(par, Fav_stream->time_base);
    const std::string remedy =
        carriers.empty() ? "encode it to another codec" : "encode it, or write it into " + carriers;
    // FFmpeg returns null for a type it has no name for, and a std::string must not be built from
    // null; "data" stands in below.
    const char* kind = av_get_media_type_string(media_type());
    const char* file_name = Fowner.output_context()->url;
    AddLogFmt(LK_ERROR, "The %s stream \"%s\" is %s, which %s file does not carry for players: %s",
              std::string(kind ? kind : "data"), Finput_streams.front()->desc(),
              std::string(avcodec_get_name(par.codec_id)),
              ContainerKindOfFile(file_name ? file_name : "", format), remedy);
    return false;
}

// FFmpeg's usual AC-3 encoder works on float samples, its ac3_fixed on integers, so "sample_fmt"
// decides between them. With "s16" asked, ac3_fixed is chosen, and OpenAudioEncoder() then falls
// back to that encoder's first listed format if s16 is not among them.
TCodecRef TMMStream_base::EncoderToOpen() const {
    std::string asked;
    if (Fav_codec.id() == AV_CODEC_ID_AC3 && OptionValue(Foptions, "sample_fmt", asked) &&
        IsIntegerSampleFormat(av_get_sample_fmt(asked.c_str())))
        return FindEncoderByName("ac3_fixed");
    return Fav_codec;
}

bool TMMStream_base::InitEncoder() {
    if (!Fav_codec) {
        AddLogFmt(LK_ERROR, "No encoder for the codec \"%s\"",
                  std::string(CodecIdToName(Fcodec_id)));
        return false;
    }
    for (const auto& input : Finput_streams) {
        // The reverse of what InitRawCopy() asks for: the encoder paths need decoded units, not
        // packets.
        input->set_need_decode(true);
        input->set_need_copy(false);
        input->set_cache_duration(0);
        // A source that cannot be decoded would leave this stream empty in a file that
        // looks complete.
        if (!input->open_decoders()) {
            AddLogFmt(LK_ERROR, "The source \"%s\" cannot be decoded", input->desc());
            return false;
        }
    }
    switch (media_type()) {
    case AVMEDIA_TYPE_AUDIO:
        return OpenAudioEncoder();
    case AVMEDIA_TYPE_SUBTITLE:
        return OpenSubtitleEncoder();
    case AVMEDIA_TYPE_VIDEO:
        return OpenVideoEncoder();
    default:
        Fsample_duration = 0;
        return false;
    }
}

bool TMMStream_base::OpenAudioEncoder() {
    const TCodecRef codec = Fav_codec;
    const bool global_header = Fowner.output_context()->oformat->flags & AVFMT_GLOBALHEADER;
    // Sets the context fields FFmpeg reads while the codec opens; it captures locals by reference,
    // so it is only good for the OpenEncoder() call below.
    const auto configure = [&](AVCodecContext& context) {
        context.sample_fmt = av_get_sample_fmt(OptionText(Foptions, "sample_fmt").c_str());
        const bool usable =
            context.sample_fmt != AV_SAMPLE_FMT_NONE && codec.support_samplefmt(context.sample_fmt);
        // The encoder's first listed format replaces one it does not take. The sound still fits,
        // because the audio filter below is set to the format the opened context ends up with.
        if (!usable && codec.ffmpeg() && codec.ffmpeg()->sample_fmts)
            context.sample_fmt = codec.ffmpeg()->sample_fmts[0];
        context.sample_rate = int(OptionNumber(Foptions, "ar", 48000));
        const std::uint64_t mask = std::uint64_t(OptionNumber(Foptions, "channel_layout", 0));
        const int channels = int(OptionNumber(Foptions, "ac", 2));
        av_channel_layout_uninit(&context.ch_layout);
        // The mask counts only if it agrees with "ac": mask 63 has six bits set, so with "ac" at 2
        // it is dropped for the default stereo layout.
        if (mask == 0 || av_channel_layout_from_mask(&context.ch_layout, mask) < 0 ||
            context.ch_layout.nb_channels != channels)
            av_channel_layout_default(&context.ch_layout, channels);
        // "ab" goes before "b": with 192000 and 128000 given, the sound gets 192000.
        context.bit_rate = OptionNumber(Foptions, "ab", OptionNumber(Foptions, "b", 0));
        // Sample-exact times: the encoder's own packet times count samples.
        context.time_base = {1, context.sample_rate};
        // Formats such as MP4 and Matroska keep the codec's set-up data in the file header, so the
        // encoder must hand it over as extradata and not repeat it in the packets.
        if (global_header) context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    };
    Flast_error =
        OpenEncoder(codec, configure, EncoderOptionLines(Foptions), Fencoder, &Fignored_options);
    if (Flast_error < 0 || !Fencoder || !Fencoder->Context()) {
        AddLogFmt(LK_ERROR, "The encoder \"%s\" can't be opened", std::string(codec.name()));
        return false;
    }
    const AVCodecContext& context = *Fencoder->Context();
    if (avcodec_parameters_from_context(Fav_stream->codecpar, &context) < 0) return false;
    Fav_stream->time_base = context.time_base;
    // A frame size of zero means the encoder takes any number of samples, so a block size of our
    // own is used.
    Fframe_size = Fencoder->FrameSize() > 0 ? Fencoder->FrameSize() : kFreeFrameSize;
    // Encoders that take only whole frames get the last one filled up with silence.
    Fpad_last_frame = Fencoder->FrameSize() > 0 && codec.ffmpeg() &&
                      !(codec.ffmpeg()->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    // The step encode_frame() advances by: 1024 samples at 48000 Hz are about 0.0213 seconds.
    Fsample_duration = double(Fframe_size) / context.sample_rate;

    Faudio_filter = std::make_unique<TGpAudioFilter>();
    // Format, rate and channels are taken from the opened context and not from the options, since
    // configure() may have replaced what was asked.
    Faudio_filter->OutFormat()->set_sample_fmt(context.sample_fmt);
    Faudio_filter->SetSampleRate(context.sample_rate);
    Faudio_filter->SetOutpuChannels(context.ch_layout.nb_channels);
    Faudio_filter->apply_configuration(Foptions);
    return true;
}

bool TMMStream_base::OpenSubtitleEncoder() {
    const AVCodec* codec = Fav_codec.ffmpeg();
    if (!codec) return false;
    Fsubtitle_encoder.reset(avcodec_alloc_context3(codec));
    if (!Fsubtitle_encoder) return false;
    AVCodecContext& context = *Fsubtitle_encoder;
    context.width = int(OptionNumber(Foptions, "width", 0));
    context.height = int(OptionNumber(Foptions, "height", 0));
    context.time_base = kSubtitleTimeBase;
    if (Fowner.output_context()->oformat->flags & AVFMT_GLOBALHEADER)
        context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ChooseTextRoute();
    // Must come before avcodec_open2(): FFmpeg's text subtitle encoders read the context's
    // subtitle header while they open.
    if (Ftext_route == ETextRoute::Events && !GiveSubtitleHeader(context)) return false;
    AVDictionary* dict = AVDictionaryFromStrings(EncoderOptionLines(Foptions));
    // FFmpeg takes the options it knows out of the dictionary and leaves the others. Those are
    // listed in Fignored_options, and the dictionary is freed, before the result is tested, so a
    // failed open does both as well.
    Flast_error = avcodec_open2(&context, codec, &dict);
    Fignored_options.clear();
    build_stringlist(dict, Fignored_options);
    av_dict_free(&dict);
    if (Flast_error < 0) {
        AddLogFmt(LK_ERROR, "The encoder \"%s\" can't be opened", std::string(codec->name));
        return false;
    }
    if (avcodec_parameters_from_context(Fav_stream->codecpar, &context) < 0) return false;
    Fav_stream->time_base = kSubtitleTimeBase;
    // Subtitles have no regular length, so they give encode_frame() no step.
    Fsample_duration = 0;
    return true;
}

bool TMMStream_base::OpenVideoEncoder() {
    const bool global_header = Fowner.output_context()->oformat->flags & AVFMT_GLOBALHEADER;
    const auto configure = [&](AVCodecContext& context) {
        context.width = int(OptionNumber(Foptions, "width", 0));
        context.height = int(OptionNumber(Foptions, "height", 0));
        context.pix_fmt = av_get_pix_fmt(OptionText(Foptions, "pix_fmt").c_str());
        // Full-range YUV (MJPEG's) keeps its range when the encoder writes the plain layout.
        if (FullRangeYuv(context.pix_fmt)) context.color_range = AVCOL_RANGE_JPEG;
        const bool usable =
            context.pix_fmt != AV_PIX_FMT_NONE && Fav_codec.support_pixfmt(context.pix_fmt);
        // The colour range has been settled above from the asked format: once yuvj420p has become
        // yuv420p, the name no longer tells that the picture spans the full range.
        if (!usable && Fav_codec.ffmpeg() && Fav_codec.ffmpeg()->pix_fmts)
            context.pix_fmt = NearestEncoderFormat(Fav_codec.ffmpeg()->pix_fmts, context.pix_fmt);
        context.time_base = OptionRational(Foptions, "time_base", {1, 25});
        // One tick is one picture, so the rate is the time base turned over: 1001/30000 gives
        // 30000/1001. ReceivePackets() relies on this when it gives a picture without a duration
        // one tick.
        context.framerate = av_inv_q(context.time_base);
        context.bit_rate = OptionNumber(Foptions, "b", 0);
        context.sample_aspect_ratio = OptionRational(Foptions, "aspect", {1, 1});
        if (global_header) context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    };
    Flast_error = OpenEncoder(Fav_codec, configure, EncoderOptionLines(Foptions), Fencoder,
                              &Fignored_options);
    if (Flast_error < 0 || !Fencoder || !Fencoder->Context()) {
        AddLogFmt(LK_ERROR, "The encoder \"%s\" can't be opened", std::string(Fav_codec.name()));
        return false;
    }
    // Pictures are encoded on a thread of their own while the next ones are decoded.
    Fencoder = std::make_unique<TEncoderThread>(std::move(Fencoder));
    // Asked anew through the thread object, which now owns the encoder.
    const AVCodecContext& context = *Fencoder->Context();
    if (avcodec_parameters_from_context(Fav_stream->codecpar, &context) < 0) return false;
    Fav_stream->time_base = context.time_base;
    // The call above fills only the codec parameters; the stream has an aspect of its own that
    // must say the same.
    Fav_stream->sample_aspect_ratio = context.sample_aspect_ratio;
    Fsample_duration = av_q2d(context.time_base);
    SetUpPictureFilter(context);
    return true;
}

// Puts counters, times and copy state back to their start values. done_encoding() clears
// Fav_stream, so the same object can be set up again and must not carry over the last run's
// numbers.
void TMMStream_base::FinishSetup() {
    Finpts_current = 0;
    Finpts_next = Fsample_duration;
    FFrame_received = FFrame_Disordered = FFrame_Dropped = FFrames_Encoded = 0;
    FFrame_Duplicated = 0;
    Flast_interval = 0;
    Fshown_ts = std::numeric_limits<double>::quiet_NaN();
    Fshown_step = 0;
    Flast_inpts = Finput_end = Finput_held = Forigin = 0;
    // Makes the next StartOutput() ask the owner for the timeline's origin again and hand over the
    // seams, which Frepeated_sound, replaced below, has lost.
    Fstarted = false;
    Finput_rest.free(true);
    Fpeak_sound_waiting = 0;
    Fsamples_sent = Ftotal_size = 0;
    Fcompleted = Foutput_failed = false;
    // TakeCopySource() builds it again from the first video packet of the new run.
    Fcopy_times.reset();
    Fcopied_silence = TCopiedSilence();
    Fcopied_sound_end = 0;
    Frepeated_sound = TRepeatedSound();
    SetOption(Fmetadata, "track", std::to_string(Findex));
    for (const std::string& line : Fmetadata) {
        // Only the first '=' divides key and value, so "title=a=b" stores "a=b" under "title". A
        // line without one, or with an empty key, is skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        metadata_set(&Fav_stream->metadata, line.substr(0, equals), line.substr(equals + 1), 0);
    }
}

// Releases without flushing: pictures or samples still inside the encoder are lost unless
// encode_end() has drained it before.
bool TMMStream_base::done_encoding() {
    Fencoder.reset();
    Fsubtitle_encoder.reset();
    Faudio_filter.reset();
    Faudio_out.free(true);
    Fvideo_filter.reset();
    Fpending_pictures.clear();
    Fsubtitles.clear();
    Fshown.stt.free_rect();
    Ftext_track = nullptr;
    clear_sources();
    Fav_stream = nullptr; // freed with the output context
    return true;
}

// A text set for the stream wins; otherwise one is put together from the options. Streams are
// counted from 1 here, so index 0 reads "#1".
std::string TMMStream_base::description() const {
    if (!Fdescription.empty()) return Fdescription;
    const int n = Findex + 1;
    if (Fraw_copy) return Format("#%d - RAW copy", n);
    // Turning the name into an id and back gives the codec's standard spelling; a name that is not
    // known comes back as "Unknown" and is left out.
    const std::string codec =
        std::string(CodecIdToName(CodecIdFromName(OptionText(Foptions, "codec"))));
    const std::string c = codec == "Unknown" ? std::string() : codec;
    std::string text;
    try {
        switch (media_type()) {
        case AVMEDIA_TYPE_VIDEO:
            text = Format("#%d - %s video, %sx%s, %s, %s", n, c, OptionText(Foptions, "width"),
                          OptionText(Foptions, "height"), OptionText(Foptions, "pix_fmt"),
                          OptionText(Foptions, "aspect"));
            break;
        case AVMEDIA_TYPE_AUDIO:
            // "ab" is in bits per second: 192000 shows as 192 Kbps, and a remainder is cut off.
            text = Format("#%d - %s audio, %sHz, %s, %d Kbps", n, c, OptionText(Foptions, "ar"),
                          ChannelLayoutText(Foptions), int(OptionNumber(Foptions, "ab", 0) / 1000));
            break;
        case AVMEDIA_TYPE_SUBTITLE: {
            const bool forced = !Finput_streams.empty() && Finput_streams[0]->only_forced_sub();
            text = Format("#%d - %s subtitle, %sx%s %s", n, c, OptionText(Foptions, "width"),
                          OptionText(Foptions, "height"), forced ? "(forced only)" : "");
            break;
        }
        default:
            text = Format("#%d - %s data", n, c);
            break;
        }
    } catch (const std::exception& e) {
        AddLogFmt(LK_ERROR, "Exception in TMMStream_base.Getdescription: %s -> %s",
                  std::string(typeid(e).name()), std::string(e.what()));
        // The text serves lists and log lines, so a failure in formatting gives an empty one and
        // does not stop the job.
        return {};
    }
    // A raw copy has returned above, so its text carries no language.
    const std::string lang = language();
    if (!lang.empty()) text += " [" + lang + "]";
    return text;
}

} // namespace pelvor
