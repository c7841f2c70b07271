// Conversions between any of the ten sample formats and planar 32-bit float ("fltp"), the
// format every processing stage works in. Integer samples scale by their full range: u8 as
// (x − 128) / 128, s16 by 2^15, s32 by 2^31; towards integers the value is limited to the
// range and rounded half to even. Float and double keep their values. The common cases run
// through the kernels of AudioKernels() and PcmConverters(); every other one through one
// per-sample loop, with the same results.
#pragma once

#include <cstdint>

namespace pelvor {

// Converts `count` samples of every channel from the source planes into the destination
// planes (one plane per channel when planar, else one interleaved plane).
using TFormatConvertProc = void (*)(const std::uint8_t* const* src, std::uint8_t* const* dst,
                                    std::int32_t count, std::int32_t channels);

// The conversion from `format` to "fltp" and from "fltp" to `format` for `channels`
// channels; null for a format outside the ten and for "fltp" itself.
TFormatConvertProc FormatToFltp(std::int32_t format, std::int32_t channels);
TFormatConvertProc FltpToFormat(std::int32_t format, std::int32_t channels);

} // namespace pelvor
