// Rational numbers of the media layer: time bases, frame rates and aspect ratios.
//
// The arithmetic is our own, so it works before and without FFmpeg; its results equal
// FFmpeg's av_reduce, av_mul_q and av_d2q. Unlike FFmpeg's ::AVRational this one has an
// empty value, {-1, -1}, meaning "not given".
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace pelvor {

// FFmpeg's "no timestamp" (AV_NOPTS_VALUE).
inline constexpr std::int64_t kNoTimestamp = std::numeric_limits<std::int64_t>::min();
// The same as a time in seconds, and the "no value" of the media layer's double fields.
inline constexpr double kNoTime = static_cast<double>(kNoTimestamp);
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The largest term RationalMultiply, RationalDivide and the conversion from a double allow.
inline constexpr std::int32_t kRationalTermMax = 0x7FFFFFFF;

struct AVRational {
    std::int32_t num = 0;
    std::int32_t den = 0;

    // Both terms negative: the rational was not given.
    bool Empty() const { return num < 0 && den < 0; }
    AVRational Swap() const { return {den, num}; }
    // For a display aspect ratio, the pixel aspect of a frame of the given size; and for a
    // pixel aspect, the display aspect. Terms are at most 255.
    AVRational ToPixelAspect(std::int32_t width, std::int32_t height) const;
    AVRational ToScreenAspect(std::int32_t width, std::int32_t height) const;

    friend bool operator==(AVRational, AVRational) = default;
};

inline constexpr AVRational kEmptyRational{-1, -1};

// Euclid's greatest common divisor of the magnitudes; Gcd64(a, 0) is |a|.
std::int64_t Gcd64(std::int64_t a, std::int64_t b);

// num64/den64 as the closest fraction whose terms are at most `max` (clamped to 0..2^31-1);
// the sign goes to the numerator. Answers true when the result is exact.
bool ReduceRational(std::int32_t& num, std::int32_t& den, std::int64_t num64, std::int64_t den64,
                    std::int64_t max);

// a*b and a/b, reduced, terms at most kRationalTermMax.
AVRational RationalMultiply(AVRational a, AVRational b);
AVRational RationalDivide(AVRational a, AVRational b);

// The closest fraction to x with terms at most `max`. NaN gives {0, 0}; a value beyond the
// 32-bit range gives {1, 0} or {-1, 0}.
AVRational RationalFromDouble(std::int32_t max, double x);

// num/den; with den 0, +infinity when num is not 0 and NaN when it is.
double RationalToDouble(AVRational r);

// Empty for the empty rational, "25" when den is 1, else "30000/1001".
std::string RationalToText(AVRational r);

// Timestamps and seconds. A timestamp times its time base is seconds, seconds divided by a
// time base is a timestamp (rounded to the nearest). kNoTimestamp becomes NaN seconds, and
// NaN seconds, or seconds whose timestamp does not fit 64 bits, become kNoTimestamp.
double operator*(std::int64_t value, AVRational r);
double operator*(std::int32_t value, AVRational r);
std::int64_t operator*(double value, AVRational r);
double operator/(std::int64_t value, AVRational r);
double operator/(std::int32_t value, AVRational r);
std::int64_t operator/(double value, AVRational r);

} // namespace pelvor
