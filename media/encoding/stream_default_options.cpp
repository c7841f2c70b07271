#include "media/encoding/stream_default_options.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "foundation/format.h"
#include "foundation/usable_processors.h"
#include "media/audio/speaker_layouts.h"
#include "media/encoding/source_turn.h"
#include "media/options/expression_evaluator.h"

namespace pelvor {
namespace {

constexpr int kMaxEncoderThreads = 8;
constexpr const char* kDefaultAudioRate = "160000";

// Encoders that must run on one thread.
constexpr std::string_view kSingleThreadCodecs[] = {"msmpeg4v3", "svq3", "dvvideo"};

// Frame rates a source may keep as its output's; outside, its rate is a container's clock
// (1/1000, 1/90000), not a frame rate.
constexpr double kMinFrameRate = 1;
constexpr double kMaxFrameRate = 120;
// The real frame rate and the average that agree this closely are the same rate, and the
// real one is the exact fraction (30000/1001, where the average reads 2997/100).
constexpr double kSameRateTolerance = 0.01;
// Encoders refuse time bases with larger terms (MPEG-4 Visual among them).
constexpr int kMaxTimeBaseTerm = 65535;

// Channel masks by channel count: mono, stereo, 2.1 with back centre, quad with side
// speakers, 5.0, 5.1, 7.0, 7.1.
constexpr std::uint64_t kChannelMasks[] = {4, 3, 259, 1539, 1543, 1551, 1591, 1599};

// A DVD's pictures run at the rate of its TV system, told by the picture height (full and
// half PAL heights); film reaches an NTSC disc as repeated pictures.
constexpr std::string_view kPalHeights[] = {"576", "288"};

std::string RationalText(::AVRational q) {
    return std::to_string(q.num) + "/" + std::to_string(q.den);
}

bool IsFrameRate(::AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0) return false;
    const double value = av_q2d(rate);
    return value >= kMinFrameRate && value <= kMaxFrameRate;
}

// Without a measurement, the rate at which no picture of the source is lost is taken for its
// real (highest) rate as FFmpeg guesses it. Variable-rate video (a phone's 30 fps slowing to
// 24 in low light) averages below it, and an output at the average drops pictures where the
// source runs faster; a few milliseconds of jitter leave the average just below the real rate. The
// average is taken where no real rate is known or the real one is counted in fields (an interlaced
// stream's, twice its pictures'), or where the real rate, guessed from the opening pictures only,
// lies below it.
::AVRational GuessedFrameRate(const AVStream& source) {
    const ::AVRational average = source.avg_frame_rate;
    const ::AVRational real = source.r_frame_rate;
    ::AVRational rate = real;
    if (IsFrameRate(average)) {
        const double ratio = IsFrameRate(real) ? av_q2d(real) / av_q2d(average) : 0;
        const bool fields = std::abs(ratio / 2 - 1) <= kSameRateTolerance;
        if (fields || ratio < 1 - kSameRateTolerance) rate = average;
    }
    return rate;
}

bool SameRate(::AVRational a, ::AVRational b) {
    return IsFrameRate(a) && IsFrameRate(b) &&
           std::abs(av_q2d(a) / av_q2d(b) - 1) <= kSameRateTolerance;
}

// The source's picture as a player shows it: a quarter turn swaps its sides and its pixels'.
struct TSourceAsShown {
    int width = 0;
    int height = 0;
    ::AVRational sample_aspect{0, 1};
};

TSourceAsShown ShownPicture(const AVStream& source) {
    const AVCodecParameters& par = *source.codecpar;
    const ::AVRational sar = SourceSampleAspect(source);
    if (IsQuarterTurn(SourceTurn(source).rotation))
        return {par.height, par.width, sar.num > 0 ? av_inv_q(sar) : sar};
    return {par.width, par.height, sar};
}

// An output of the source's size keeps its pixels' shape: an anamorphic picture (a 16:9 DVD's
// 720x576) stays whole and unscaled. A size of the output's own gets square pixels, the
// picture fitted into it whole.
std::string DefaultAspect(const TOptionLines& options, const TSourceAsShown& shown) {
    const bool same_size = EvaluateExpression(OptionText(options, "width"), 0) == shown.width &&
                           EvaluateExpression(OptionText(options, "height"), 0) == shown.height;
    const ::AVRational sar = shown.sample_aspect;
    return same_size && sar.num > 0 && sar.num != sar.den ? RationalText(sar) : "1";
}

// The processors this process may run on, not the machine's: a process held to two of many
// cores would otherwise crowd them with encoder threads.
int UsableThreads() {
    return std::clamp(UsableProcessorCount(), 1, kMaxEncoderThreads);
}

// Whether the encoder is of the source's codec: only then do the source's profile and bit
// rate mean anything to it.
bool SameCodec(const AVStream& source, const TCodecRef& encoder) {
    return encoder && encoder.id() == source.codecpar->codec_id;
}

// An encoder with a "profile" option of its own (libx264's names) refuses the number that
// the codec parameters hold.
bool TakesProfileNumber(const TCodecRef& encoder) {
    const AVCodec* codec = encoder.ffmpeg();
    if (!codec || !codec->priv_class) return true;
    const AVClass* priv_class = codec->priv_class;
    return !av_opt_find(&priv_class, "profile", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

void SetProfile(TOptionLines& options, const AVStream& source, const TCodecRef& encoder) {
    if (SameCodec(source, encoder) && TakesProfileNumber(encoder) &&
        source.codecpar->profile != FF_PROFILE_UNKNOWN)
        SetDefaultOption(options, "profile", std::to_string(source.codecpar->profile));
}

void VideoDefaults(TOptionLines& options, const AVStream& source,
                   const TStreamDefaultsContext& context) {
    const AVCodecParameters& par = *source.codecpar;
    if (par.bit_rate > 0) SetDefaultOption(options, "b", std::to_string(par.bit_rate));
    const bool single = std::find(std::begin(kSingleThreadCodecs), std::end(kSingleThreadCodecs),
                                  context.encoder_codec_name) != std::end(kSingleThreadCodecs);
    SetDefaultOption(options, "threads", std::to_string(single ? 1 : UsableThreads()));
    const TSourceAsShown shown = ShownPicture(source);
    SetDefaultOption(options, "width", std::to_string(shown.width));
    SetDefaultOption(options, "height", std::to_string(shown.height));
    SetDefaultOption(options, "aspect", DefaultAspect(options, shown));
    if (const char* name = av_get_pix_fmt_name(AVPixelFormat(par.format)))
        SetDefaultOption(options, "pix_fmt", name);
    SetProfile(options, source, context.encoder);

    const std::string time_base =
        DefaultVideoTimeBase(av_inv_q(SourceFrameRate(source, context.measured_rate)),
                             context.output_format_name, OptionText(options, "height"));
    if (context.output_format_name == "dvd")
        SetOption(options, "time_base", time_base);
    else
        SetDefaultOption(options, "time_base", time_base);
}

// The widest sample FFmpeg has (a double).
constexpr int kWidestSampleBytes = 8;

// The format a lossless encoder keeps every bit of the source's samples in: the source's own
// where it takes it (24-bit PCM, decoded into 32-bit samples, stays 24-bit in FLAC rather than
// losing its low 8 bits to the encoder's first, 16-bit, format), else the narrowest of its
// formats as wide as the source's (float samples into 32-bit ones), else its widest. None
// for a lossy encoder, which takes its first.
AVSampleFormat LosslessSampleFormat(const TCodecRef& encoder, AVSampleFormat source) {
    const AVCodec* codec = encoder.ffmpeg();
    const AVCodecDescriptor* descriptor = codec ? avcodec_descriptor_get(codec->id) : nullptr;
    if (!descriptor || !(descriptor->props & AV_CODEC_PROP_LOSSLESS) || !codec->sample_fmts ||
        source == AV_SAMPLE_FMT_NONE)
        return AV_SAMPLE_FMT_NONE;
    if (encoder.support_samplefmt(source)) return source;
    // Formats as wide as the source's rank first, the narrowest of them best; narrower ones
    // after them, the widest of those best.
    const int wanted = av_get_bytes_per_sample(source);
    auto rank = [wanted](AVSampleFormat format) {
        const int width = av_get_bytes_per_sample(format);
        return width >= wanted ? width : 2 * kWidestSampleBytes - width;
    };
    const AVSampleFormat* best = codec->sample_fmts;
    for (const AVSampleFormat* format = best; *format != AV_SAMPLE_FMT_NONE; ++format)
        if (rank(*format) < rank(*best)) best = format;
    return *best;
}

bool IsFloatSamples(AVSampleFormat format) {
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL;
}

// The bits a source sample truly holds: its stated depth, else a float's 24-bit mantissa (as
// FFmpeg's own conversion writes float sound into FLAC).
int SourceSampleDepth(const AVCodecParameters& par, AVSampleFormat decoded) {
    if (par.bits_per_raw_sample > 0) return par.bits_per_raw_sample;
    return av_get_packed_sample_fmt(decoded) == AV_SAMPLE_FMT_FLT ? 24 : 0;
}

// The format a stream's samples decode into: the one its container tells, else (a reader that
// decodes nothing to open, as our AVI reader) its decoder's first.
AVSampleFormat DecodedSampleFormat(const AVCodecParameters& par) {
    if (par.format != AV_SAMPLE_FMT_NONE) return AVSampleFormat(par.format);
    const TCodecRef decoder = FindDecoderById(par.codec_id);
    const AVSampleFormat* formats = decoder.own()      ? decoder.own()->sample_fmts
                                    : decoder.ffmpeg() ? decoder.ffmpeg()->sample_fmts
                                                       : nullptr;
    return formats ? formats[0] : AV_SAMPLE_FMT_NONE;
}

void AudioDefaults(TOptionLines& options, const AVStream& source,
                   const TStreamDefaultsContext& context) {
    const AVCodecParameters& par = *source.codecpar;
    const AVSampleFormat* listed =
        context.encoder.ffmpeg() ? context.encoder.ffmpeg()->sample_fmts : nullptr;
    const AVSampleFormat source_format = DecodedSampleFormat(par);
    const AVSampleFormat lossless = LosslessSampleFormat(context.encoder, source_format);
    std::string asked;
    const bool named = OptionValue(options, "sample_fmt", asked);
    const AVSampleFormat asked_format = av_get_sample_fmt(asked.c_str());
    if (listed && (!named || (asked_format != AV_SAMPLE_FMT_NONE &&
                              !context.encoder.support_samplefmt(asked_format))))
        SetOption(options, "sample_fmt",
                  av_get_sample_fmt_name(lossless != AV_SAMPLE_FMT_NONE ? lossless : listed[0]));
    else if (const char* name = av_get_sample_fmt_name(source_format))
        SetDefaultOption(options, "sample_fmt", name);
    // The depth the samples truly have within a wider integer format: FLAC writes 24-bit
    // samples of a 32-bit format as 24 bits.
    const int depth = SourceSampleDepth(par, source_format);
    if (lossless != AV_SAMPLE_FMT_NONE && !IsFloatSamples(lossless) && depth > 0 &&
        depth < 8 * av_get_bytes_per_sample(lossless) &&
        OptionText(options, "sample_fmt") == av_get_sample_fmt_name(lossless))
        SetDefaultOption(options, "bits_per_raw_sample", std::to_string(depth));

    const int channels = par.ch_layout.nb_channels;
    SetDefaultOption(options, "ac", channels < 1 ? "2" : std::to_string(channels));
    SetDefaultOption(options, "ar",
                     par.sample_rate < 1 ? "48000" : std::to_string(par.sample_rate));
    // Another codec's rate may be one this encoder refuses (MP2 and AC-3 take a fixed set).
    const bool keep_rate = par.bit_rate > 0 && SameCodec(source, context.encoder);
    SetDefaultOption(options, "ab", keep_rate ? std::to_string(par.bit_rate) : kDefaultAudioRate);
    SetDefaultOption(options, "audio_service_type", "ma");
    SetProfile(options, source, context.encoder);
    const double ac = EvaluateExpression(OptionText(options, "ac"), 0);
    if (const std::uint64_t mask = DefaultChannelMask(int(ac)))
        SetDefaultOption(options, "channel_layout", std::to_string(mask));
}

void SubtitleDefaults(TOptionLines& options, AVStream& source,
                      const TStreamDefaultsContext& context) {
    for (const char* name : {"width", "height"}) {
        std::string value;
        if (OptionValue(context.main_video_options, name, value))
            SetDefaultOption(options, name, value);
    }
    AVCodecParameters& par = *source.codecpar;
    if (par.width <= 0 || par.height <= 0) {
        par.width = 720;
        par.height = 576;
    }
    // Without a picture to fit, the subtitles keep the source's size.
    SetDefaultOption(options, "width", std::to_string(par.width));
    SetDefaultOption(options, "height", std::to_string(par.height));
}

} // namespace

::AVRational SourceFrameRate(const AVStream& source, ::AVRational measured) {
    ::AVRational rate = GuessedFrameRate(source);
    // Fields carried in packets of their own (interlaced H.264) measure twice the pictures,
    // as FFmpeg's real rate counts them.
    const bool fields = SameRate(source.r_frame_rate, measured) &&
                        SameRate(av_mul_q(source.avg_frame_rate, {2, 1}), measured);
    if (IsFrameRate(measured) && !SameRate(rate, measured) && !fields)
        rate = SameRate(source.r_frame_rate, measured)     ? source.r_frame_rate
               : SameRate(source.avg_frame_rate, measured) ? source.avg_frame_rate
                                                           : measured;
    if (!IsFrameRate(rate)) return {0, 1};
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, kMaxTimeBaseTerm);
    return rate;
}

::AVRational SourceSampleAspect(const AVStream& source) {
    // The container's word comes first, as it does for FFmpeg's players.
    ::AVRational sar = source.sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) sar = source.codecpar->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0) return {0, 1};
    av_reduce(&sar.num, &sar.den, sar.num, sar.den, kMaxTimeBaseTerm);
    return sar;
}

void FillStreamDefaultOptions(TOptionLines& options, AVStream& source,
                              const TStreamDefaultsContext& context) {
    switch (source.codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        VideoDefaults(options, source, context);
        break;
    case AVMEDIA_TYPE_AUDIO:
        AudioDefaults(options, source, context);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        SubtitleDefaults(options, source, context);
        break;
    default:
        break;
    }
}

bool VideoRateFromSource(const TOptionLines& options, const std::string& output_format_name) {
    std::string named;
    return output_format_name != "dvd" && !OptionValue(options, "time_base", named);
}

std::string DefaultVideoTimeBase(::AVRational period, const std::string& output_format_name,
                                 const std::string& height) {
    if (output_format_name == "dvd") {
        const bool pal = std::find(std::begin(kPalHeights), std::end(kPalHeights), height) !=
                         std::end(kPalHeights);
        return pal ? "1/25" : "1001/30000";
    }
    if (IsFrameRate(av_inv_q(period))) return RationalText(period);
    return "1/25";
}

std::uint64_t DefaultChannelMask(int channels) {
    if (channels < 1 || channels > int(std::size(kChannelMasks))) return 0;
    return kChannelMasks[channels - 1];
}

std::string ChannelLayoutText(const TOptionLines& options) {
    const double mask = EvaluateExpression(OptionText(options, "channel_layout"), 0);
    for (const TSpeakerLayoutDescriptor& named : SpeakerLayouts())
        if (mask > 0 && named.layout == std::uint64_t(mask)) return std::string(named.desc);
    return Format("%s Ch.", OptionText(options, "ac"));
}

} // namespace pelvor
