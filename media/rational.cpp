/*
 * Keeps fractions in 32-bit terms and converts between them, doubles and timestamps.
 * ReduceRational is the core: products, aspect ratios and converted doubles are built as 64-bit
 * terms and brought into range there, exactly if possible and otherwise by the nearest fraction
 * found. The timestamp operators work in double instead; a missing timestamp becomes NaN on the
 * way out and NaN becomes a missing timestamp on the way back.
 */
#include "media/rational.h"

#include <algorithm>
#include <cmath>

namespace pelvor {
namespace {

using Wide = unsigned __int128; // products of two 64-bit terms never overflow in it

// Negating INT64_MIN directly would overflow, so one is added before the negation and again after
// it, in unsigned arithmetic, which yields 2^63.
std::uint64_t Magnitude(std::int64_t v) {
    return v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
}

// If one argument is 0 the result is the other, and 0 for two zeros, so callers have to check
// before dividing by it.
std::uint64_t UnsignedGcd(std::uint64_t a, std::uint64_t b) {
    while (b != 0) {
        const std::uint64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

struct Convergent {
    std::uint64_t num;
    std::uint64_t den;
};

// Rounds x to the nearest 64-bit value; NaN and values beyond the range have no timestamp.
std::int64_t RoundToTimestamp(double x) {
    const double rounded = std::round(x);
    // -2^63 is exact in a double; 2^63 is the first value above the range.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        return kNoTimestamp;
    // The range check has to come first, because converting an out-of-range double to an integer
    // is undefined.
    return static_cast<std::int64_t>(rounded);
}

} // namespace

std::int64_t Gcd64(std::int64_t a, std::int64_t b) {
    // 2^63, the gcd of INT64_MIN with 0 or with itself, wraps to INT64_MIN.
    return static_cast<std::int64_t>(UnsignedGcd(Magnitude(a), Magnitude(b)));
}

// Returns true when the result equals the input exactly, false when it was approximated. A zero
// denominator passes through: 5/0 becomes 1/0, and 0/0 stays 0/0.
bool ReduceRational(std::int32_t& num_out, std::int32_t& den_out, std::int64_t num64,
                    std::int64_t den64, std::int64_t max64) {
    // The clamp keeps the bound within int32, which the casts at the end rely on.
    const std::uint64_t max =
        static_cast<std::uint64_t>(std::clamp<std::int64_t>(max64, 0, 0x7FFFFFFF));
    const bool negative = (num64 < 0) != (den64 < 0);
    std::uint64_t num = Magnitude(num64);
    std::uint64_t den = Magnitude(den64);
    if (const std::uint64_t gcd = UnsignedGcd(num, den); gcd != 0) {
        num /= gcd;
        den /= gcd;
    }

    // Follow the continued fraction while its convergents fit; the last step takes the best
    // semi-convergent that still fits.
    Convergent previous{0, 1};
    Convergent last{1, 0};
    // The reduced fraction already fits; a den of 0 skips the loop and reports an exact result.
    if (num <= max && den <= max) {
        last = {num, den};
        den = 0;
    }
    while (den != 0) {
        const std::uint64_t quotient = num / den;
        const std::uint64_t rest = num % den;
        const Wide next_num = Wide{quotient} * last.num + previous.num;
        const Wide next_den = Wide{quotient} * last.den + previous.den;
        if (next_num > max || next_den > max) {
            // Finds the largest partial quotient whose terms both stay within max. With 157/50 and
            // max 20, the step after 3/1 would give 22/7; the quotient 7 is cut to min(19 / 3, 20
            // / 1) = 6, giving 19/6.
            std::uint64_t step = quotient;
            if (last.num != 0) step = (max - previous.num) / last.num;
            if (last.den != 0) step = std::min(step, (max - previous.den) / last.den);
            // Accepts the shortened step if it lies nearer than the last convergent. In the
            // example 7 × 12 = 84 exceeds 50 × 1, so 19/6 replaces 3/1; with max 10 the step is 3,
            // 7 × 6 = 42 does not, and 3/1 stays.
            if (Wide{den} * (Wide{2} * step * last.den + previous.den) > Wide{num} * last.den)
                last = {step * last.num + previous.num, step * last.den + previous.den};
            break;
        }
        previous = last;
        last = {static_cast<std::uint64_t>(next_num), static_cast<std::uint64_t>(next_den)};
        num = den;
        den = rest;
    }

    const auto signed_num = static_cast<std::int32_t>(last.num);
    num_out = negative ? -signed_num : signed_num;
    den_out = static_cast<std::int32_t>(last.den);
    return den == 0;
}

AVRational RationalMultiply(AVRational a, AVRational b) {
    // The 32-bit terms are widened first, so their products fit in 64 bits.
    AVRational product;
    ReduceRational(product.num, product.den, std::int64_t{a.num} * b.num,
                   std::int64_t{a.den} * b.den, kRationalTermMax);
    return product;
}

AVRational RationalDivide(AVRational a, AVRational b) {
    return RationalMultiply(a, b.Swap());
}

AVRational RationalFromDouble(std::int32_t max, double x) {
    if (std::isnan(x)) return {0, 0};
    // Magnitudes beyond this, infinities included, become 1/0 or -1/0.
    if (std::fabs(x) > 2147483650.0) return {x < 0 ? -1 : 1, 0};
    // Scale x to 62 significant bits, then let the reduction find the fraction.
    int exponent = 0;
    std::frexp(x, &exponent);
    // Large values get a smaller denominator so that num stays within 2^62: for 25 the exponent is
    // 4 and den is 2^57, while values below 2 use 2^61.
    exponent = std::max(exponent - 1, 0);
    const std::int64_t den = std::int64_t{1} << (61 - exponent);
    const auto num = static_cast<std::int64_t>(std::floor(x * static_cast<double>(den) + 0.5));
    AVRational result;
    ReduceRational(result.num, result.den, num, den, max);
    // A small bound may round a non-zero value to nothing; the full range keeps it.
    if ((result.num == 0 || result.den == 0) && x != 0 && max > 0 && max < kRationalTermMax)
        ReduceRational(result.num, result.den, num, den, kRationalTermMax);
    return result;
}

double RationalToDouble(AVRational r) {
    // 0/0 gives NaN, the counterpart of RationalFromDouble turning NaN into 0/0.
    if (r.den == 0) return r.num != 0 ? INFINITY : NAN;
    return static_cast<double>(r.num) / r.den;
}

std::string RationalToText(AVRational r) {
    if (r.Empty()) return {};
    if (r.den == 1) return std::to_string(r.num);
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

// Divides the screen's shape by the frame's: 16/9 at 720 × 576 gives 9216/6480 = 64/45. Terms are
// limited to 255, so unusual sizes may be approximated.
AVRational AVRational::ToPixelAspect(std::int32_t width, std::int32_t height) const {
    AVRational aspect;
    ReduceRational(aspect.num, aspect.den, std::int64_t{height} * num, std::int64_t{width} * den,
                   255);
    return aspect;
}

// The inverse of ToPixelAspect: 64/45 at 720 × 576 gives 46080/25920 = 16/9.
AVRational AVRational::ToScreenAspect(std::int32_t width, std::int32_t height) const {
    AVRational aspect;
    ReduceRational(aspect.num, aspect.den, std::int64_t{width} * num, std::int64_t{height} * den,
                   255);
    return aspect;
}

double operator*(std::int64_t value, AVRational r) {
    if (value == kNoTimestamp) return NAN;
    return static_cast<double>(value) * r.num / r.den;
}

double operator*(std::int32_t value, AVRational r) {
    return static_cast<double>(value) * r.num / r.den;
}

// With a time base of 1/90000, 9000 ticks times the base are 0.1 seconds, and 0.1 divided by it
// gives 9000 again. A NaN input fails the range check in RoundToTimestamp and comes out as
// kNoTimestamp.
std::int64_t operator*(double value, AVRational r) {
    if (value == static_cast<double>(kNoTimestamp)) return kNoTimestamp;
    return RoundToTimestamp(value * r.num / r.den);
}

double operator/(std::int64_t value, AVRational r) {
    if (value == kNoTimestamp) return NAN;
    return static_cast<double>(value) * r.den / r.num;
}

double operator/(std::int32_t value, AVRational r) {
    return static_cast<double>(value) * r.den / r.num;
}

// A zero numerator makes the quotient infinite or NaN, which also ends as kNoTimestamp.
std::int64_t operator/(double value, AVRational r) {
    if (value == static_cast<double>(kNoTimestamp)) return kNoTimestamp;
    return RoundToTimestamp(value * r.den / r.num);
}

} // namespace pelvor
