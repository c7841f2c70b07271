// The bit-rate estimates of a profile, from the picture size of its video list or from the
// size and duration of an input file. The factors are bits per pixel and second that give a
// good picture with each codec at its usual settings.
#include <cmath>
#include <optional>

#include "media/conversion/encoder_profile.h"
#include "media/conversion/profile_codecs.h"
#include "media/options/expression_evaluator.h"

namespace pelvor {

using namespace profile_codecs;

namespace {

// Multiplied by the pixel count, the factor gives the rate with no frame rate involved: 720 x 576
// in MPEG-2 is 414720 x 13.985, about 5,800,000 bits per second; 1280 x 720 in H.264 is about
// 7,000,000, or 8,000,000 with hq.
double BitsPerPixel(TCodecID codec, bool hq) {
    if (codec == kMpeg2Video) return 13.98533950617284;
    if (codec == kMpeg4) return 8.680555555555555;
    if (codec == kH264) return hq ? 8.680555555555556 : 7.595486111111111;
    return 11.93576388888889; // MS-MPEG-4 version 3 and every other codec
}

// The number a list gives for `name`; nothing when the line is missing or its value is no
// number.
std::optional<std::int64_t> NumberOption(const TOptionLines& list, std::string_view name) {
    std::string text;
    if (!OptionValue(list, name, text)) return std::nullopt;
    const double value = EvaluateExpression(text, NAN);
    // The 9e18 bound keeps the cast inside the 64-bit range, outside which its result would be
    // undefined.
    if (!std::isfinite(value) || std::fabs(value) > 9e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::int64_t Truncate(double value) {
    return std::isfinite(value) && std::fabs(value) < 9e18 ? static_cast<std::int64_t>(value) : 0;
}

} // namespace

// The audio rate comes off after the cap: about 7,000,000 for H.264 at 1280 x 720 with
// max_bitrate=5000000 and ab=128000 ends as 4,872,000. An audio rate above the video estimate
// makes the result negative, which LowBitrateLimit and MinBitrate treat like a missing estimate.
std::int64_t TZELEncoderContext::AverageBitrate(int width, int height) const {
    const TOptionLines& video = *RawProfile(AVMEDIA_TYPE_VIDEO);
    const TOptionLines& audio = *RawProfile(AVMEDIA_TYPE_AUDIO);
    const std::int64_t w = width > 0 ? width : NumberOption(video, "width").value_or(0);
    const std::int64_t h = height > 0 ? height : NumberOption(video, "height").value_or(0);
    if (w <= 0 || h <= 0) return 0;
    std::int64_t result =
        Truncate(BitsPerPixel(VideoCodec(), IsHQProfile()) * double(w) * double(h));
    if (const auto max_bitrate = NumberOption(video, "max_bitrate"))
        result = std::min(result, *max_bitrate);
    if (!OptionText(audio, "codec").empty())
        if (const auto audio_bitrate = NumberOption(audio, "ab")) result -= *audio_bitrate;
    return result;
}

std::int64_t TZELEncoderContext::AverageBitrate(TCodecID codec_id, std::int64_t file_size,
                                                double duration) const {
    if (!(duration > 0)) return 0;
    const TOptionLines& video = *RawProfile(AVMEDIA_TYPE_VIDEO);
    // The file's own rate, then scaled by the ratio of the two codecs' factors: 100,000,000 bytes
    // in 100 seconds are 8,000,000 bits per second, and going from MPEG-2 to H.264 without hq
    // makes that about 4,345,000. Without a codec in the video list the rate stays unscaled.
    std::int64_t result = Truncate(double(file_size) * 8 / duration);
    if (!OptionText(video, "codec").empty())
        result = Truncate(double(result) * BitsPerPixel(VideoCodec(), IsHQProfile()) /
                          BitsPerPixel(codec_id, IsHQProfile()));
    if (const auto max_bitrate = NumberOption(video, "max_bitrate"))
        result = std::min(result, *max_bitrate);
    return result;
}

// A max_bitrate line wins over the steps below and is cut by 5 percent, so 8000000 gives 7600000.
std::int64_t TZELEncoderContext::MaxVideoBitrate() const {
    const TOptionLines& video = *RawProfile(AVMEDIA_TYPE_VIDEO);
    if (const auto max_bitrate = NumberOption(video, "max_bitrate"))
        return std::llround(double(*max_bitrate) * 0.95);
    const auto width = NumberOption(video, "width");
    const auto height = NumberOption(video, "height");
    if (!width || !height || OptionText(video, "codec").empty()) return 0;
    const double pixels = double(*width) * double(*height);
    const TCodecID codec = VideoCodec();
    if (codec == kMpeg2Video) return pixels > 414720 ? 11800000 : 9800000;
    if (codec != kMpeg4 && codec != kMsMpeg4v3 && codec != kH264) return 0;
    // The limits are inclusive: 1280 x 720 is 921600 pixels and gets 15000000, while 1920 x 1080
    // falls through to 20500000.
    if (pixels <= 25344) return 240000;
    if (pixels <= 101376) return 5000000;
    if (pixels <= 345600) return 12400000;
    if (pixels <= 921600) return 15000000;
    return 20500000;
}

// Zero arguments make AverageBitrate take the size from the video list. An H.264 average of
// 7,000,000 gives 3,640,000 here and 2,240,000 in MinBitrate.
std::int64_t TZELEncoderContext::LowBitrateLimit() const {
    const std::int64_t average = AverageBitrate(0, 0);
    if (average <= 0) return 1;
    return Truncate(double(average) * (CUDASupported() ? 0.52 : 0.46));
}

std::int64_t TZELEncoderContext::MinBitrate() const {
    const std::int64_t average = AverageBitrate(0, 0);
    if (average <= 0) return 0;
    return Truncate(double(average) * (CUDASupported() ? 0.32 : 0.28));
}

} // namespace pelvor
