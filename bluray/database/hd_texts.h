// Display texts of the Blu-ray model: the codes of a stream's coding information, sizes and
// durations. The attribute texts are technical terms and are not translated; a code outside
// their table gives a text naming the code, since the codes come from the disc.
#pragma once

#include <cstdint>
#include <string>

namespace pelvor {

std::string HdStreamCodingTypeToString(std::uint8_t value);
std::string HdVideoFormatToString(std::uint8_t value);
std::string HdFrameRateToString(std::uint8_t value);
std::string HdAspectRatioToString(std::uint8_t value);
std::string HdAudioPresentationTypeToString(std::uint8_t value);
std::string HdSamplingFrequencyToString(std::uint8_t value);

// "0 bytes", "1024 bytes", "1 KB", "1.5 GB": up to two decimals, no trailing zeros.
std::string HdSizeToString(std::int64_t bytes);
// "1h05m09s" (translated pattern) and "1:05:09". The seconds are the truncated remainder of
// the unrounded value, so 59.6 s gives 0h01m00s.
std::string HdDurationToString(float seconds);
std::string HdDurationToClockString(float seconds);

} // namespace pelvor
