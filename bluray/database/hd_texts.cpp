/*
 * Turns recorded codes, byte counts and durations into display text. The code functions each pass
 * their table and a fallback pattern to TextOfCode, so an unlisted code yields a readable text
 * with its hex value and not an error. Sizes are scaled and trimmed by TwoDecimals;
 * HdDurationToString fills a localised pattern from SplitDuration, while the clock form relies on
 * a shared helper.
 */
#include "bluray/database/hd_texts.h"

#include <cmath>
#include <span>
#include <string_view>

#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/text_helpers.h"

namespace pelvor {

namespace {

// The texts are views of string literals, so the tables own no memory.
struct CodeText {
    std::uint8_t code;
    std::string_view text;
};

constexpr CodeText kCodingTypes[] = {
    {0x01, "MPEG1 video stream"},
    {0x02, "MPEG2 video stream"},
    {0x03, "MPEG1 audio stream"},
    {0x04, "MPEG2 audio stream"},
    {0x10, "MPEG4"},
    {0x1B, "H.264"},
    {0x80, "LPCM"},
    {0x81, "AC-3"},
    {0x82, "DTS"},
    {0x83, "AC-3 True HD"},
    {0x84, "AC-3 plus"},
    {0x85, "DTS HD"},
    {0x86, "DTS HD master audio"},
    {0x87, "EAC-3"},
    {0x8A, "DTS"},
    {0x90, "Presentation graphic stream"},
    {0x91, "Interactive graphic stream"},
    {0x92, "Subtitle stream"},
    {0xA1, "Secondary EAC-3"},
    {0xA2, "Secondary DTS HD"},
    {0xD1, "DIRAC"},
    {0xEA, "VC1"},
};

constexpr CodeText kVideoFormats[] = {
    {1, "480i"}, {2, "576i"}, {3, "480p"}, {4, "1080i"}, {5, "720p"}, {6, "1080p"}, {7, "576p"},
};

// Code 5 has no row and comes out as the unknown text.
constexpr CodeText kFrameRates[] = {
    {1, "24000/1001 (23.98)"}, {2, "24"}, {3, "25"},
    {4, "30000/1001 (29.97)"}, {6, "50"}, {7, "60000/1001 (59.94)"},
};

constexpr CodeText kAspectRatios[] = {{2, "4:3 (1.33)"}, {3, "16:9 (1.77)"}};

constexpr CodeText kPresentationTypes[] = {{1, "Mono"}, {3, "Stereo"}, {6, "Multi"}, {12, "Combo"}};

constexpr CodeText kSamplingFrequencies[] = {
    {1, "48 kHz"},
    {4, "96 kHz"},
    {5, "192 kHz"},
    {12, "Variable 48-192 kHz"},
    {14, "Variable 48-96 kHz"},
};

// The first matching row wins and rows need no order. The pattern must hold one conversion for the
// value: 9 as a video format gives "Unknown video format: 9 !".
std::string TextOfCode(std::span<const CodeText> table, std::uint8_t value,
                       std::string_view unknownPattern) {
    for (const CodeText& row : table)
        if (row.code == value) return std::string(row.text);
    return SafeFormat(unknownPattern, value);
}

// Up to two decimals without trailing zeros, as the "#.##" float pattern gives them.
std::string TwoDecimals(double value) {
    std::string text = SafeFormat("%.2f", value);
    // Without a decimal point the loop below would eat significant zeros, turning "100" into "1".
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0')
        text.pop_back();
    // "2.00" has become "2." by now and ends as "2", while "1.50" stopped at "1.5".
    if (text.back() == '.') text.pop_back();
    return text;
}

struct DurationParts {
    std::string hours, minutes, seconds;
};

DurationParts SplitDuration(float value) {
    double seconds = value;
    // Written as a negated comparison so that NaN, for which it is false, also becomes 0. The
    // limit keeps the rounding below within the range of 64 bits.
    if (!(std::fabs(seconds) < 1e15)) seconds = 0;
    const std::int64_t rounded = std::llrint(seconds); // ties to even
    const std::int64_t hours = rounded / 3600;
    const std::int64_t minutes = rounded / 60 - 60 * hours;
    // Hours and minutes come from the rounded value, the rest from the unrounded one, cut toward
    // zero. 3725.4 gives 1, 2 and 5; 59.7 rounds to 60, so it gives minute 1 and a rest of -0.3,
    // which becomes 0.
    const auto rest = static_cast<std::int64_t>(seconds - double(3600 * hours + 60 * minutes));
    return {SafeFormat("%.1d", hours), SafeFormat("%.2d", minutes), SafeFormat("%.2d", rest)};
}

} // namespace

std::string HdStreamCodingTypeToString(std::uint8_t value) {
    return TextOfCode(kCodingTypes, value, "Unknown stream coding type: %x !");
}

std::string HdVideoFormatToString(std::uint8_t value) {
    return TextOfCode(kVideoFormats, value, "Unknown video format: %x !");
}

std::string HdFrameRateToString(std::uint8_t value) {
    return TextOfCode(kFrameRates, value, "Unknown video frame rate: %x !");
}

std::string HdAspectRatioToString(std::uint8_t value) {
    return TextOfCode(kAspectRatios, value, "Unknown video aspect ration: %x !");
}

std::string HdAudioPresentationTypeToString(std::uint8_t value) {
    return TextOfCode(kPresentationTypes, value, "Unknown audio presentation type: %x !");
}

std::string HdSamplingFrequencyToString(std::uint8_t value) {
    return TextOfCode(kSamplingFrequencies, value, "Unknown audio sampling frequency: %x !");
}

std::string HdSizeToString(std::int64_t bytes) {
    constexpr double kKilo = 1024.0;
    constexpr std::int64_t kMega = 1048576;
    constexpr std::int64_t kGiga = 1073741824;
    if (bytes == 0) return "0 bytes";
    // The comparisons are strict, so an exact power stays in the smaller unit: 1073741824 gives
    // "1024 MB", 1048576 gives "1024 KB" and 1024 gives "1024 bytes". 1536 becomes "1.5 KB".
    if (bytes > kGiga) return TwoDecimals(double(bytes) / double(kGiga)) + " GB";
    if (bytes > kMega) return TwoDecimals(double(bytes) / double(kMega)) + " MB";
    if (bytes <= 1024) return std::to_string(bytes) + " bytes";
    return TwoDecimals(double(bytes) / kKilo) + " KB";
}

std::string HdDurationToString(float seconds) {
    const DurationParts parts = SplitDuration(seconds);
    // The values stand in the order of the names that open the pattern: h, m, s. Changing one
    // means changing the other.
    return FormatNamed(localise_string("{h,m,s}{h}h{m}m{s}s"),
                       {parts.hours, parts.minutes, parts.seconds});
}

std::string HdDurationToClockString(float seconds) {
    // SplitDuration is not involved, so changes to its rounding do not reach this form.
    return SecondsToHmsText(seconds);
}

} // namespace pelvor
