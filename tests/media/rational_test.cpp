/*
 * Checks the rational arithmetic in two ways: fixed cases with hand-worked results, for text,
 * seconds, aspects and extreme terms, and a long run of generated values compared with FFmpeg's
 * own functions. The two AVRational types are distinct, so ToFFmpeg converts the arguments and
 * SameAs compares the results term by term.
 */
#include "media/rational.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

#include "media/rational_text.h"

namespace pelvor {
namespace rational_test {

// Lets a missing timestamp pass between the two libraries without translation.
static_assert(kNoTimestamp == AV_NOPTS_VALUE);

::AVRational ToFFmpeg(AVRational r) {
    return {r.num, r.den};
}

::testing::AssertionResult SameAs(AVRational ours, ::AVRational theirs) {
    // Compares terms, not values: 2/4 against 1/2 fails, because the reduction itself has to
    // agree.
    if (ours.num == theirs.num && ours.den == theirs.den) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ours.num << "/" << ours.den << " instead of " << theirs.num << "/" << theirs.den;
}

TEST(RationalText, ParsesRatesAndAspectsAsTyped) {
    struct Case {
        const char* text;
        AVRational expected;
    };
    // A lone number becomes a fraction in small terms, so 1.85 gives 37/20 and 29.97 gives 30/1. A
    // pair keeps its terms unreduced, with decimals scaled away on both sides: 16/1.5 gives
    // 160/15. An unreadable left term counts as 0 and an unreadable right one as 1.
    const Case cases[] = {
        {"16:9", {16, 9}},
        {"1,85", {37, 20}},
        {"2.35:1", {235, 100}},
        {"29.97", {30, 1}}, // terms up to 256
        {"25", {25, 1}},
        {" 16 / 9 ", {16, 9}},
        {"30000/1001", {30000, 1001}},
        {"4/3:2", {4, 1}}, // only the first ":" separates; "3:2" is no integer
        {"16/1.5", {160, 15}},
        {"2.35/1.5", {2350, 1500}}, // both sides scaled alike, never 2350/1005
        {"x/9", {0, 9}},
        {"16/x", {16, 1}},
        {"99999999999/1", {0, 1}}, // a term beyond 32 bits reads as its default
        {"", kEmptyRational},
        {"-1", kEmptyRational},
        {"-1.0", kEmptyRational},
        {"abc", kEmptyRational},
        {"inf", kEmptyRational},
        {"nan", kEmptyRational},
        {"12abc", kEmptyRational},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RationalFromText(c.text), c.expected) << '"' << c.text << '"';
}

TEST(RationalText, WritesTermsAndNothingForTheEmptyRational) {
    EXPECT_EQ(RationalToText({30000, 1001}), "30000/1001");
    EXPECT_EQ(RationalToText({25, 1}), "25");
    EXPECT_EQ(RationalToText({-3, 2}), "-3/2");
    EXPECT_EQ(RationalToText(kEmptyRational), "");
    // Empty text survives the round trip as empty text.
    EXPECT_EQ(RationalToText(RationalFromText("")), "");
}

TEST(Rational, DoublesOfZeroDenominators) {
    // The numerator's sign is lost over a zero denominator, so -5/0 reads as plus infinity.
    EXPECT_EQ(RationalToDouble({-5, 0}), INFINITY);
    EXPECT_EQ(RationalToDouble({5, 0}), INFINITY);
    EXPECT_TRUE(std::isnan(RationalToDouble({0, 0})));
    EXPECT_DOUBLE_EQ(RationalToDouble({30000, 1001}), 30000.0 / 1001);
}

TEST(Rational, TimestampsAndSeconds) {
    const AVRational ninety_khz{1, 90000};
    EXPECT_DOUBLE_EQ(std::int64_t{180000} * ninety_khz, 2.0);
    // A missing timestamp turns into NaN, which the checks further down turn back into a missing
    // one.
    EXPECT_TRUE(std::isnan(kNoTimestamp * ninety_khz));
    EXPECT_TRUE(std::isnan(kNoTimestamp / ninety_khz));
    const AVRational quarter{1, 4};
    EXPECT_DOUBLE_EQ(std::int32_t{3} * quarter, 0.75);
    EXPECT_DOUBLE_EQ(std::int32_t{3} / quarter, 12.0);

    // Dividing seconds by the time base gives ticks: 2 / (1/90000) = 180000.
    EXPECT_EQ(2.0 / ninety_khz, 180000);
    const AVRational per_second{25, 1};
    EXPECT_EQ(1.5 * per_second, 38); // frames in 1.5 s at 25 per second, rounded
    EXPECT_EQ(static_cast<double>(kNoTimestamp) / ninety_khz, kNoTimestamp);
    EXPECT_EQ(static_cast<double>(kNoTimestamp) * ninety_khz, kNoTimestamp);

    // Seconds without a timestamp stay without one instead of becoming a wild number.
    EXPECT_EQ((kNoTimestamp * ninety_khz) / ninety_khz, kNoTimestamp);
    // Results beyond 64 bits have no tick to stand for them, so they too come back as no
    // timestamp.
    EXPECT_EQ(1e300 / ninety_khz, kNoTimestamp);
    EXPECT_EQ(-1e300 * per_second, kNoTimestamp);
    EXPECT_EQ(INFINITY / ninety_khz, kNoTimestamp);
    const AVRational zero{0, 1};
    // The quotient is infinite here, which ends the same way as an infinite time.
    EXPECT_EQ(1.0 / zero, kNoTimestamp);
}

TEST(Rational, AspectsAndSwap) {
    // A 16:9 picture stored as 720x576 has pixels 64:45 wide, and back.
    EXPECT_EQ((AVRational{16, 9}.ToPixelAspect(720, 576)), (AVRational{64, 45}));
    // The way back: 64/45 * 720/576 = 46080/25920 = 16/9.
    EXPECT_EQ((AVRational{64, 45}.ToScreenAspect(720, 576)), (AVRational{16, 9}));
    // Terms stay at most 255.
    const AVRational pixel = AVRational{16, 9}.ToPixelAspect(1919, 1079);
    // The exact ratio is 17264/17271, which has no common factor, so keeping to the bound takes an
    // approximation and only the bound is checked.
    EXPECT_LE(pixel.num, 255);
    EXPECT_LE(pixel.den, 255);
    EXPECT_EQ((AVRational{1, 25}.Swap()), (AVRational{25, 1}));
    EXPECT_TRUE(kEmptyRational.Empty());
    // A negative rational is a value in its own right, although the text "-1" above parses to the
    // empty one.
    EXPECT_FALSE((AVRational{-1, 1}.Empty()));
}

TEST(Rational, ReduceKeepsTheSignOnTheNumeratorAndSurvivesExtremes) {
    std::int32_t num = 0, den = 0;
    // 6/-4 divides by 2 and moves the sign up to give -3/2; the result is true because nothing was
    // rounded.
    EXPECT_TRUE(ReduceRational(num, den, 6, -4, 100));
    EXPECT_EQ(num, -3);
    EXPECT_EQ(den, 2);
    // 0/0 counts as exact and stays 0/0.
    EXPECT_TRUE(ReduceRational(num, den, 0, 0, 100));
    EXPECT_EQ(num, 0);
    EXPECT_EQ(den, 0);
    // The magnitude of INT64_MIN does not fit 64 signed bits; it is handled, not wrapped.
    EXPECT_FALSE(ReduceRational(num, den, INT64_MIN, 3, kRationalTermMax));
    // The value lies far beyond the largest term, so it stops at the bound over 1 with its sign
    // kept, and the false result marks it as inexact.
    EXPECT_EQ(num, -kRationalTermMax);
    EXPECT_EQ(den, 1);
    EXPECT_EQ(Gcd64(12, 18), 6);
    // The divisor comes out positive even for a negative argument, and a zero leaves the other's
    // magnitude.
    EXPECT_EQ(Gcd64(-12, 0), 12);
}

TEST(Rational, ProductBeyondThirtyTwoBitsIsApproximatedWithinTheBound) {
    // Each term is close to 2^31, so the products are close to 2^62 and have to be brought down to
    // 32-bit terms.
    const AVRational a{2147483647, 2147483629};
    const AVRational b{2147483587, 2147483563};
    const AVRational product = RationalMultiply(a, b);
    EXPECT_GT(product.num, 0);
    EXPECT_GT(product.den, 0);
    EXPECT_NEAR(RationalToDouble(product), RationalToDouble(a) * RationalToDouble(b), 1e-15);
}

TEST(Rational, DoublesOutsideTheRange) {
    // NaN becomes 0/0, and values too large for the terms become 1/0 or -1/0, so here the sign
    // does survive.
    EXPECT_EQ(RationalFromDouble(kRationalTermMax, NAN), (AVRational{0, 0}));
    EXPECT_EQ(RationalFromDouble(kRationalTermMax, 1e300), (AVRational{1, 0}));
    EXPECT_EQ(RationalFromDouble(kRationalTermMax, -INFINITY), (AVRational{-1, 0}));
}

// FFmpeg's own routines are the oracle: thousands of random pairs, small and large terms,
// both signs, and doubles across many magnitudes.
TEST(Rational, AgreesWithFFmpegOnRandomValues) {
    // The fixed seed repeats the same values with the same standard library, so a failure can be
    // run again. Adding or moving a draw changes the values after it.
    std::mt19937_64 random(20261212);
    // Leaves out the lowest value, whose magnitude does not fit the type; the 64-bit range below
    // does the same.
    std::uniform_int_distribution<std::int32_t> any32(INT32_MIN + 1, INT32_MAX);
    std::uniform_int_distribution<std::int32_t> small(-2000, 2000);
    std::uniform_int_distribution<std::int64_t> any64(INT64_MIN + 1, INT64_MAX);
    std::uniform_int_distribution<std::int64_t> max_choice(1, kRationalTermMax);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-40, 34);
    const std::int64_t bounds[] = {255, 256, 1001, 65535, kRationalTermMax};

    for (int i = 0; i < 4000; ++i) {
        const bool large = i % 2 == 0;
        const AVRational a{large ? any32(random) : small(random),
                           large ? any32(random) : small(random)};
        const AVRational b{large ? any32(random) : small(random),
                           large ? any32(random) : small(random)};
        EXPECT_TRUE(SameAs(RationalMultiply(a, b), av_mul_q(ToFFmpeg(a), ToFFmpeg(b))));
        // Small terms include zero, and a zero divisor is left out of the comparison.
        if (b.num != 0) {
            EXPECT_TRUE(SameAs(RationalDivide(a, b), av_div_q(ToFFmpeg(a), ToFFmpeg(b))));
        }

        // Every third round takes any 64-bit terms; the others take the cross products of a / b,
        // widened before multiplying so that they do not overflow 32 bits.
        const std::int64_t num64 = i % 3 == 0 ? any64(random) : std::int64_t{a.num} * b.den;
        const std::int64_t den64 = i % 3 == 0 ? any64(random) : std::int64_t{a.den} * b.num;
        // Every fourth round draws its bound, the rest cycle through the list. Round 6, for
        // example, has large terms, random 64-bit input and a bound of 256.
        const std::int64_t max = i % 4 == 0 ? max_choice(random) : bounds[i % 5];
        AVRational ours;
        ::AVRational theirs;
        const bool exact = ReduceRational(ours.num, ours.den, num64, den64, max);
        // av_reduce returns 1 for an exact result and 0 otherwise, so the flag is checked along
        // with the terms.
        EXPECT_EQ(exact, av_reduce(&theirs.num, &theirs.den, num64, den64, max) != 0);
        EXPECT_TRUE(SameAs(ours, theirs)) << num64 << "/" << den64 << " max " << max;

        // Spreads the values over magnitudes from under 2^-40 up to 2^34, the top of which is past
        // 32-bit terms and so reaches the infinite results as well.
        const double x = std::ldexp(mantissa(random), exponent(random));
        const auto max32 = static_cast<std::int32_t>(max);
        EXPECT_TRUE(SameAs(RationalFromDouble(max32, x), av_d2q(x, max32))) << x << " max " << max;
    }
}

} // namespace rational_test
} // namespace pelvor
