#include "media/encoding/stream_default_options.h"

#include <algorithm>
#include <cmath>
#include <thread>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "foundation/format.h"
#include "media/audio/speaker_layouts.h"
#include "media/options/expression_evaluator.h"

namespace pelvor {
namespace {

constexpr int kMaxEncoderThreads = 8;

// Encoders that must run on one thread.
constexpr std::string_view kSingleThreadCodecs[] = {"msmpeg4v3", "svq3", "dvvideo"};

// Codecs whose decoders count two ticks per frame (field-based time bases).
constexpr AVCodecID kTwoTickCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG1VIDEO,
                                        AV_CODEC_ID_MPEG2VIDEO};

// Channel masks by channel count: mono, stereo, 2.1 with back centre, quad with side
// speakers, 5.0, 5.1, 7.0, 7.1.
constexpr std::uint64_t kChannelMasks[] = {4, 3, 259, 1539, 1543, 1551, 1591, 1599};

// The frame periods a DVD accepts: PAL heights take the film and PAL periods only.
constexpr std::string_view kDvdPeriodsPal = "\"1000/24000\", \"1001/24000\", \"1/25\"";
constexpr std::string_view kDvdPeriodsNtsc =
    "\"1000/24000\", \"1001/24000\", \"1/25\", \"1001/30000\"";

std::string RationalText(::AVRational q) {
    return std::to_string(q.num) + "/" + std::to_string(q.den);
}

int UsableThreads() {
    const unsigned count = std::thread::hardware_concurrency();
    return std::clamp(int(count), 1, kMaxEncoderThreads);
}

void SetProfile(TOptionLines& options, const AVStream& source, const TCodecRef& encoder) {
    if (encoder && encoder.id() == source.codecpar->codec_id &&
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
    SetDefaultOption(options, "width", std::to_string(par.width));
    SetDefaultOption(options, "height", std::to_string(par.height));
    SetDefaultOption(options, "aspect", "1");
    if (const char* name = av_get_pix_fmt_name(AVPixelFormat(par.format)))
        SetDefaultOption(options, "pix_fmt", name);
    SetProfile(options, source, context.encoder);

    ::AVRational period = av_inv_q(source.r_frame_rate);
    if (period.den >= 48 && std::find(std::begin(kTwoTickCodecs), std::end(kTwoTickCodecs),
                                      par.codec_id) != std::end(kTwoTickCodecs))
        period.den /= 2;
    const std::string time_base =
        DefaultVideoTimeBase(period, context.output_format_name, OptionText(options, "height"));
    if (context.output_format_name == "dvd")
        SetOption(options, "time_base", time_base);
    else
        SetDefaultOption(options, "time_base", time_base);
}

void AudioDefaults(TOptionLines& options, const AVStream& source,
                   const TStreamDefaultsContext& context) {
    const AVCodecParameters& par = *source.codecpar;
    const AVSampleFormat* listed =
        context.encoder.ffmpeg() ? context.encoder.ffmpeg()->sample_fmts : nullptr;
    std::string asked;
    const bool named = OptionValue(options, "sample_fmt", asked);
    const AVSampleFormat asked_format = av_get_sample_fmt(asked.c_str());
    if (listed && (!named || (asked_format != AV_SAMPLE_FMT_NONE &&
                              !context.encoder.support_samplefmt(asked_format))))
        SetOption(options, "sample_fmt", av_get_sample_fmt_name(listed[0]));
    else if (const char* name = av_get_sample_fmt_name(AVSampleFormat(par.format)))
        SetDefaultOption(options, "sample_fmt", name);

    const int channels = par.ch_layout.nb_channels;
    SetDefaultOption(options, "ac", channels < 1 ? "2" : std::to_string(channels));
    SetDefaultOption(options, "ar",
                     par.sample_rate < 1 ? "48000" : std::to_string(par.sample_rate));
    SetDefaultOption(options, "ab", par.bit_rate < 1 ? "160000" : std::to_string(par.bit_rate));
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

std::string DefaultVideoTimeBase(::AVRational period, const std::string& output_format_name,
                                 const std::string& height) {
    const bool pal = height == "576";
    if (output_format_name == "dvd") {
        const std::string_view allowed = pal ? kDvdPeriodsPal : kDvdPeriodsNtsc;
        const std::string quoted = "\"" + RationalText(period) + "\"";
        if (period.num > 0 && period.den > 0 && allowed.find(quoted) != std::string_view::npos)
            return RationalText(period);
        return pal ? "1/25" : "1001/30000";
    }
    const double seconds = period.den > 0 ? av_q2d(period) : 0;
    if (seconds >= 1.0 / 30 && seconds <= 1.0 / 12) return RationalText(period);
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
