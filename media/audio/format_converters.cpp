/*
 * Selects the function that converts a sample format to or from planar float. Both public lookups
 * go through Choose, which prefers a kernel made for the format and channel count and otherwise
 * takes a general loop indexed by FFmpeg's format number. The loops combine a scalar conversion
 * per sample type with Place, which hides the difference between packed and planar storage. The
 * lookups answer null for planar float itself, for a format outside the tables and for a channel
 * count below one, so callers must test the pointer before use.
 */
#include "media/audio/format_converters.h"

#include <span>
#include <vector>

#include "media/audio/audio_kernel_variants.h"
#include "media/audio/sample_formats.h"

namespace pelvor {
namespace {

// Serves sources and destinations alike, hence the const_cast; callers that read ask for a const
// T, which puts the protection back.
template <typename T> std::vector<T*> Typed(const std::uint8_t* const* planes, std::int32_t count) {
    std::vector<T*> typed(static_cast<std::size_t>(count));
    for (std::int32_t c = 0; c < count; ++c)
        typed[std::size_t(c)] = reinterpret_cast<T*>(const_cast<std::uint8_t*>(planes[c]));
    return typed;
}

float ToFloat(std::uint8_t x) {
    // Unsigned bytes have their zero at 128: 0 becomes -1, 128 becomes 0 and 255 becomes 127/128 =
    // 0.9921875.
    return static_cast<float>((int(x) - 128) / 128.0);
}
float ToFloat(std::int16_t x) {
    return static_cast<float>(x / 32768.0);
}
float ToFloat(std::int32_t x) {
    // The division is exact in double, so only the cast rounds; the largest integer, 2147483647,
    // becomes 1.0.
    return static_cast<float>(x / 2147483648.0);
}
float ToFloat(float x) {
    return x;
}
float ToFloat(double x) {
    return static_cast<float>(x);
}

// In this order a NaN becomes the lowest value, as in FloatToS16.
double Limited(double v, double low, double high) {
    // Each comparison is false for NaN: the first line then picks `low`, and swapping the operands
    // would let the NaN through to the integer casts.
    v = v > low ? v : low;
    return v < high ? v : high;
}

// nearbyint's result in the default rounding mode, without a call into the maths library for
// every sample (the s32 planes an MP3 encoder takes): below 2^51, adding 1.5 * 2^52 leaves no
// bit under the unit, rounded half to even, and taking it away again is exact.
double RoundedHalfToEven(double v) {
    constexpr double kUnitShift = 6755399441055744.0;
    // Depends on the two operations being carried out as written; arithmetic that is allowed to
    // regroup would cancel them. 2.5 gives 2 and 3.5 gives 4. Callers limit the value first, which
    // keeps it far below 2^51.
    return (v + kUnitShift) - kUnitShift;
}

// Declared without a body, so a sample type lacking a specialisation fails at link time instead of
// converting wrongly.
template <typename T> T FromFloat(float x);
template <> std::uint8_t FromFloat(float x) {
    // Limiting precedes the shift by 128, so the cast sees only 0 to 255: 0.5 gives 64 + 128 =
    // 192, and 1.0 is held at 127 and gives 255.
    return static_cast<std::uint8_t>(RoundedHalfToEven(Limited(x * 128.0, -128.0, 127.0)) + 128);
}
template <> std::int16_t FromFloat(float x) {
    return FloatToS16(x);
}
template <> std::int32_t FromFloat(float x) {
    // Full scale 1.0 would be 2147483648, one more than the type holds. The product is formed in
    // double because float cannot represent the upper limit 2147483647.
    return static_cast<std::int32_t>(
        RoundedHalfToEven(Limited(x * 2147483648.0, -2147483648.0, 2147483647.0)));
}
template <> float FromFloat(float x) {
    // Floating-point targets are not limited; values beyond full scale pass through.
    return x;
}
template <> double FromFloat(float x) {
    return x;
}

// Where sample i of channel c lies: its own plane when planar, interleaved otherwise.
template <bool Planar>
std::int64_t Place(std::int32_t i, std::int32_t c, std::int32_t channels, std::int32_t& plane) {
    // Sample 3 of channel 1 in packed stereo is element 7 of plane 0; in planar storage it is
    // element 3 of plane 1. The product is widened first, since samples times channels can exceed
    // 32 bits.
    plane = Planar ? c : 0;
    return Planar ? i : std::int64_t(i) * channels + c;
}

template <typename T, bool Planar>
void ToFltp(const std::uint8_t* const* src, std::uint8_t* const* dst, std::int32_t count,
            std::int32_t channels) {
    // A packed source has a single plane, so only one pointer may be read from `src`.
    const std::vector<const T*> in = Typed<const T>(src, Planar ? channels : 1);
    for (std::int32_t c = 0; c < channels; ++c) {
        float* out = reinterpret_cast<float*>(dst[c]);
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t plane = 0;
            const std::int64_t at = Place<Planar>(i, c, channels, plane);
            out[i] = ToFloat(in[std::size_t(plane)][at]);
        }
    }
}

// The mirror of ToFltp: here the destination is packed or planar, and a packed one is filled one
// channel at a time, in steps of the channel count.
template <typename T, bool Planar>
void FromFltp(const std::uint8_t* const* src, std::uint8_t* const* dst, std::int32_t count,
              std::int32_t channels) {
    const std::vector<T*> out = Typed<T>(dst, Planar ? channels : 1);
    for (std::int32_t c = 0; c < channels; ++c) {
        const float* in = reinterpret_cast<const float*>(src[c]);
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t plane = 0;
            const std::int64_t at = Place<Planar>(i, c, channels, plane);
            out[std::size_t(plane)][at] = FromFloat<T>(in[i]);
        }
    }
}

// The kernels' cases.

template <void (*TAudioKernels::*Kernel)(const std::int16_t*, float* const*, std::int32_t)>
void S16Frames(const std::uint8_t* const* src, std::uint8_t* const* dst, std::int32_t count,
               std::int32_t channels) {
    (AudioKernels().*Kernel)(reinterpret_cast<const std::int16_t*>(src[0]),
                             Typed<float>(dst, channels).data(), count);
}

// With the kernel as a template argument, each instance is a plain function that fits the tables.
// The kernel is not told the channel count, so a table row must name exactly the count its kernel
// is built for.
template <void (*TAudioKernels::*Kernel)(const float*, float* const*, std::int32_t)>
void FltFrames(const std::uint8_t* const* src, std::uint8_t* const* dst, std::int32_t count,
               std::int32_t channels) {
    (AudioKernels().*Kernel)(reinterpret_cast<const float*>(src[0]),
                             Typed<float>(dst, channels).data(), count);
}

// The reverse direction: the planes are gathered into a pointer list and the frames go to the
// single packed plane.
template <void (*TAudioKernels::*Kernel)(const float* const*, std::int16_t*, std::int32_t)>
void FramesToS16(const std::uint8_t* const* src, std::uint8_t* const* dst, std::int32_t count,
                 std::int32_t channels) {
    (AudioKernels().*Kernel)(Typed<const float>(src, channels).data(),
                             reinterpret_cast<std::int16_t*>(dst[0]), count);
}

void FltpToFlt6(const std::uint8_t* const* src, std::uint8_t* const* dst, std::int32_t count,
                std::int32_t channels) {
    AudioKernels().fltp_to_flt_6(Typed<const float>(src, channels).data(),
                                 reinterpret_cast<float*>(dst[0]), count);
}

void S32Frames(const std::uint8_t* const* src, std::uint8_t* const* dst, std::int32_t count,
               std::int32_t channels) {
    // This kernel takes the channel count as an argument, which is why its table row can accept
    // any count.
    AudioKernels().s32_to_fltp(reinterpret_cast<const std::int32_t*>(src[0]),
                               Typed<float>(dst, channels).data(), count, channels);
}

// Planar integers are mono streams side by side.
void S16PlanesToFltp(const std::uint8_t* const* src, std::uint8_t* const* dst, std::int32_t count,
                     std::int32_t channels) {
    for (std::int32_t c = 0; c < channels; ++c) {
        float* out = reinterpret_cast<float*>(dst[c]);
        // The address of the local pointer serves as a plane list with one entry, which is what
        // the one-channel kernel expects.
        AudioKernels().s16_to_fltp_1(reinterpret_cast<const std::int16_t*>(src[c]), &out, count);
    }
}

void S32PlanesToFltp(const std::uint8_t* const* src, std::uint8_t* const* dst, std::int32_t count,
                     std::int32_t channels) {
    for (std::int32_t c = 0; c < channels; ++c) {
        float* out = reinterpret_cast<float*>(dst[c]);
        AudioKernels().s32_to_fltp(reinterpret_cast<const std::int32_t*>(src[c]), &out, count, 1);
    }
}

void FltpToS16Planes(const std::uint8_t* const* src, std::uint8_t* const* dst, std::int32_t count,
                     std::int32_t channels) {
    // Since it writes one plane per channel, it also serves packed mono, where the single plane
    // holds the same samples.
    for (std::int32_t c = 0; c < channels; ++c)
        PcmConverters().float_to_s16(reinterpret_cast<const float*>(src[c]),
                                     reinterpret_cast<std::int16_t*>(dst[c]), count);
}

struct TKernelCase {
    std::int32_t format;
    std::int32_t channels; // 0 = any
    TFormatConvertProc proc;
};

const TKernelCase kKernelsToFltp[] = {
    {kSampleFmtS16, 1, S16Frames<&TAudioKernels::s16_to_fltp_1>},
    {kSampleFmtS16, 2, S16Frames<&TAudioKernels::s16_to_fltp_2>},
    {kSampleFmtS16, 6, S16Frames<&TAudioKernels::s16_to_fltp_6>},
    {kSampleFmtS32, 0, S32Frames},
    {kSampleFmtFlt, 2, FltFrames<&TAudioKernels::flt_to_fltp_2>},
    {kSampleFmtFlt, 6, FltFrames<&TAudioKernels::flt_to_fltp_6>},
    {kSampleFmtS16p, 0, S16PlanesToFltp},
    {kSampleFmtS32p, 0, S32PlanesToFltp},
};

// Pairs without a row, such as packed float stereo or packed s32, are converted by the general
// loops.
const TKernelCase kKernelsFromFltp[] = {
    {kSampleFmtS16, 1, FltpToS16Planes}, // one channel is one plane either way
    {kSampleFmtS16, 2, FramesToS16<&TAudioKernels::fltp_to_s16_2>},
    {kSampleFmtS16, 6, FramesToS16<&TAudioKernels::fltp_to_s16_6>},
    {kSampleFmtFlt, 6, FltpToFlt6},
    {kSampleFmtS16p, 0, FltpToS16Planes},
};

// Every format by its number; "fltp" itself has none.
const TFormatConvertProc kLoopsToFltp[] = {
    ToFltp<std::uint8_t, false>, ToFltp<std::int16_t, false>, ToFltp<std::int32_t, false>,
    ToFltp<float, false>,        ToFltp<double, false>,       ToFltp<std::uint8_t, true>,
    ToFltp<std::int16_t, true>,  ToFltp<std::int32_t, true>,  nullptr,
    ToFltp<double, true>,
};
// The order must follow FFmpeg's format numbers, as in the table above: the five packed types,
// then the planar ones, with the empty place at 8 for planar float.
const TFormatConvertProc kLoopsFromFltp[] = {
    FromFltp<std::uint8_t, false>, FromFltp<std::int16_t, false>, FromFltp<std::int32_t, false>,
    FromFltp<float, false>,        FromFltp<double, false>,       FromFltp<std::uint8_t, true>,
    FromFltp<std::int16_t, true>,  FromFltp<std::int32_t, true>,  nullptr,
    FromFltp<double, true>,
};

TFormatConvertProc Choose(std::span<const TKernelCase> kernels,
                          std::span<const TFormatConvertProc> loops, std::int32_t format,
                          std::int32_t channels) {
    // The range check guards the table index below and also refuses negative numbers, which FFmpeg
    // uses for no format.
    if (format < 0 || format >= std::int32_t(loops.size()) || channels <= 0) return nullptr;
    // The first matching row wins. Packed s16 with 2 channels gets its kernel; with 3 channels no
    // row fits and the loop is used.
    for (const TKernelCase& k : kernels)
        if (k.format == format && (k.channels == 0 || k.channels == channels)) return k.proc;
    return loops[std::size_t(format)];
}

} // namespace

TFormatConvertProc FormatToFltp(std::int32_t format, std::int32_t channels) {
    return Choose(kKernelsToFltp, kLoopsToFltp, format, channels);
}

// `format` names the destination here, and the source is planar float.
TFormatConvertProc FltpToFormat(std::int32_t format, std::int32_t channels) {
    return Choose(kKernelsFromFltp, kLoopsFromFltp, format, channels);
}

} // namespace pelvor
