// Resampling kernels against their formulas in double precision, and the contribution
// tables built from them over many lengths in both directions.
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <numbers>

#include "picture/scale/filter_bank.h"
#include "picture/scale/resample_kernels.h"

namespace pelvor {
namespace resampler_kernels_test {

constexpr double kPi = std::numbers::pi;

// The quotient is 0 / 0 at x = 0, so its limit 1 is returned there.
double SincRef(double x) {
    return x == 0 ? 1 : std::sin(kPi * x) / (kPi * x);
}

// Takes a distance t >= 0, so callers pass the absolute value. Both pieces give b / 6 at t = 1.
// With b = 1, c = 0 the values at 0 and 1 are 4/6 and 1/6, and elements at distances 1, 0, 1 add
// up to 1.
double CubicRef(double t, double b, double c) {
    if (t < 1)
        return ((12 - 9 * b - 6 * c) * t * t * t + (-18 + 12 * b + 6 * c) * t * t + (6 - 2 * b)) /
               6;
    if (t < 2)
        return ((-b - 6 * c) * t * t * t + (6 * b + 30 * c) * t * t + (-12 * b - 48 * c) * t +
                (8 * b + 24 * c)) /
               6;
    return 0;
}

struct KernelFormula {
    EKernel kernel;
    std::function<double(double)> value;
};

// Cut-offs are part of the formulas, except in the last row: there the sinh makes the tails fade,
// and the limit at 0 is 1. FastBox and FastLinear have no row here.
const KernelFormula kFormulas[] = {
    {EKernel::Box, [](double x) { return std::fabs(x) <= 0.5 ? 1.0 : 0.0; }},
    {EKernel::Linear, [](double x) { return std::max(0.0, 1 - std::fabs(x)); }},
    {EKernel::Cosine,
     [](double x) { return std::fabs(x) < 1 ? (std::cos(kPi * x) + 1) / 2 : 0.0; }},
    // The B-spline is the cubic with B = 1, C = 0; Mitchell B = C = 1/3; Keys with a = -0.5
    // is B = 0, C = 0.5.
    {EKernel::Spline, [](double x) { return CubicRef(std::fabs(x), 1, 0); }},
    {EKernel::Mitchell, [](double x) { return CubicRef(std::fabs(x), 1.0 / 3, 1.0 / 3); }},
    {EKernel::Cubic, [](double x) { return CubicRef(std::fabs(x), 0, 0.5); }},
    // Bias and tension 0: Catmull-Rom, the same cubic.
    {EKernel::Hermite, [](double x) { return CubicRef(std::fabs(x), 0, 0.5); }},
    {EKernel::Lanczos,
     [](double x) { return std::fabs(x) < 3 ? SincRef(x) * SincRef(x / 3) : 0.0; }},
    {EKernel::Gaussian,
     [](double x) {
         return std::fabs(x) < 3 ? SincRef(x) * std::pow(2.0, -x * x / double(1.33f)) : 0.0;
     }},
    {EKernel::Blackman,
     [](double x) {
         // p runs from 0 at the centre to pi at distance 3, where the window comes to 0.42 - 0.5 +
         // 0.08 = 0.
         const double p = kPi * std::fabs(x) / 3;
         return std::fabs(x) < 3 ? SincRef(x) * (0.42 + 0.5 * std::cos(p) + 0.08 * std::cos(2 * p))
                                 : 0.0;
     }},
    {EKernel::Hann,
     [](double x) {
         return std::fabs(x) < 3 ? SincRef(x) * (0.5 + 0.5 * std::cos(kPi * x / 3)) : 0.0;
     }},
    {EKernel::Hamming,
     [](double x) {
         return std::fabs(x) < 3 ? SincRef(x) * (0.54 + 0.46 * std::cos(kPi * x / 3)) : 0.0;
     }},
    {EKernel::Sinsh,
     [](double x) { return x == 0 ? 1 : 0.5 * std::sin(kPi * x) / std::sinh(kPi * 0.5 * x); }},
};

TEST(ResamplerKernels, FollowTheirFormulas) {
    for (const KernelFormula& formula : kFormulas) {
        const auto kernel = CreateKernel(std::int32_t(formula.kernel));
        SCOPED_TRACE(kernel->Name());
        for (int step = -500; step <= 500; ++step) {
            // The shift of 0.003 keeps samples off 0, 0.5, 1, 2 and 3, where a formula changes
            // branch and float and double could land on different sides.
            const double x = step / 100.0 + 0.003;
            // The argument is rounded to float and widened again, so both sides evaluate the same
            // point and the rounding of x does not use up the tolerance.
            EXPECT_NEAR(kernel->Filter(float(x)), formula.value(double(float(x))), 2e-5) << x;
        }
    }
}

TEST(ResamplerKernels, NamesWidthsAndClips) {
    EXPECT_EQ(CreateKernel(std::int32_t(EKernel::FastBox))->Width_Clip(), 1);
    EXPECT_EQ(CreateKernel(std::int32_t(EKernel::FastLinear))->Width_Clip(), 2);
    EXPECT_EQ(CreateKernel(std::int32_t(EKernel::Cubic))->Name(), "Bicubic Coeff = -0.5");
    EXPECT_EQ(CreateKernel(std::int32_t(EKernel::Hermite))->Name(),
              "Hermite, Biais 0.0, Tension 0.0");
    // The count is one past the last index and gives null. The table tests below stay under it and
    // use the kernel without a check.
    EXPECT_EQ(CreateKernel(kKernelCount), nullptr);
    TZelLanczosKernel lanczos;
    // A width above the limit is reduced to 4 instead of being refused. A negative clip becomes 0,
    // which the table tests treat as unclipped.
    lanczos.SetWidth(6);
    EXPECT_EQ(lanczos.Width(), 4);
    lanczos.SetWidth_Clip(-3);
    EXPECT_EQ(lanczos.Width_Clip(), 0);
}

TEST(ResamplerKernels, ParametersAsText) {
    TZelGaussianKernel gaussian;
    // Entries read class, dot, field, equals sign, value, and their order is compared too. Sigma
    // is the float nearest to 1.33 written with 15 significant digits.
    EXPECT_EQ(gaussian.GetParameters(),
              (std::vector<std::string>{"TZelGaussianKernel.Width=3",
                                        "TZelGaussianKernel.Sigma=1.33000004291534"}));
    TZelCubicKernel cubic;
    // A list may mix entries of several kernels: the cubic takes its own and passes over the
    // Gaussian's.
    cubic.SetParameters({"TZelCubicKernel.Coeff=-0.75", "TZelGaussianKernel.Sigma=2"});
    EXPECT_FLOAT_EQ(cubic.Coeff, -0.75f);
    // Not a number, empty, another class's name: the value stays.
    cubic.SetParameters({"TZelCubicKernel.Coeff=abc", "TZelCubicKernel.Coeff=", "Coeff=1"});
    EXPECT_FLOAT_EQ(cubic.Coeff, -0.75f);
    TZelLanczosKernel lanczos;
    lanczos.SetParameters({"TZelLanczosKernel.Width=9"});
    EXPECT_EQ(lanczos.Width(), 4);
}

struct Tap {
    std::int32_t position, weight;
};

// Picks one filter out of a descriptor that interleaves filter_per_desc of them. With 4 per
// descriptor, filter 6 is column 2.
std::vector<Tap> TapsOf(const TFilterBank& bank, std::int32_t i) {
    const TFilterDescriptor& desc = bank.DescriptorOf(i);
    const std::int32_t column = i % bank.filter_per_desc;
    std::vector<Tap> taps;
    for (std::int32_t r = 0; r < desc.max_tap; ++r)
        taps.push_back({desc.Position(r, column), desc.Weight(r, column)});
    // max_tap is shared by the columns of a descriptor, so trailing entries with position and
    // weight both 0 count as padding. A zero weight at another position stays and counts towards
    // the size from which the middle tap is found.
    while (!taps.empty() && taps.back().weight == 0 && taps.back().position == 0)
        taps.pop_back();
    return taps;
}

// The source range is inclusive, hence src - 1, and the position step of 1 makes positions plain
// element indexes. EXPECT is used because ASSERT cannot return from a function with a result.
TFilterBank Build(EKernel which, std::int32_t src, std::int32_t dst, std::int32_t fpd = 1) {
    const auto kernel = CreateKernel(std::int32_t(which));
    TFilterBank bank;
    EXPECT_TRUE(BuildFilterBank(0, src - 1, dst, float(dst) / float(src), *kernel, 1, fpd, bank));
    return bank;
}

TEST(ResamplerTables, SmallCases) {
    // At scale 0.5 filter 0 is centred on 0.5 / 0.5 - 0.5 = 0.5, halfway between elements 0 and 1,
    // so they share the 64 equally. Filter 1 is centred on 2.5.
    const TFilterBank box = Build(EKernel::Box, 4, 2);
    for (std::int32_t i = 0; i < 2; ++i) {
        const auto taps = TapsOf(box, i);
        ASSERT_EQ(taps.size(), 2u);
        EXPECT_EQ(taps[0].weight, 32);
        EXPECT_EQ(taps[1].weight, 32);
        EXPECT_EQ(taps[0].position, 2 * i);
    }
    // Enlarging by point: two taps reserved, the nearest element takes the whole weight.
    const TFilterBank point = Build(EKernel::FastBox, 3, 7);
    EXPECT_EQ(point.filter_tap_count, 2);
    for (std::int32_t i = 0; i < 7; ++i) {
        // The -1 remains when no tap holds the full 64, and no expected index equals it. For i = 3
        // the centre is 3.5 * 3 / 7 = 1.5, so element 1 is expected.
        std::int32_t full = -1;
        for (const Tap& tap : TapsOf(point, i))
            if (tap.weight == 64) full = tap.position;
        EXPECT_EQ(full, std::int32_t(std::floor((i + 0.5) * 3 / 7))) << i;
    }
    // One source element: weight 64 on it everywhere.
    const TFilterBank single = Build(EKernel::Lanczos, 1, 5);
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(TapsOf(single, i).front().weight, 64);
    TFilterBank empty;
    TZelBoxKernel kernel;
    // Zero destination elements is a failure, while a scale of 0 succeeds with an empty bank.
    // Success alone therefore does not mean that there are filters to read.
    EXPECT_FALSE(BuildFilterBank(0, 3, 0, 1, kernel, 1, 1, empty));
    EXPECT_TRUE(BuildFilterBank(0, 3, 4, 0, kernel, 1, 1, empty));
    EXPECT_TRUE(empty.empty());
}

// Every kernel over lengths 1..2000 reduced and enlarged: weights sum to 64, stay near the
// kernel's own weights, stay within the reservation, keep |w| summed within 128, read only
// the source, and symmetric geometry gives mirrored rows.
TEST(ResamplerTables, InvariantsOverLengths) {
    for (std::int32_t k = 0; k < kKernelCount; ++k) {
        const auto kernel = CreateKernel(k);
        SCOPED_TRACE(kernel->Name());
        for (std::int32_t src = 1; src <= 2000; src += (src < 40 ? 1 : 191)) {
            // Length 40 is reduced to 16 and enlarged to 91. For lengths 1 and 2 the division
            // gives 0, so max holds the reduced size at 1.
            for (const std::int32_t dst : {std::max(1, src * 2 / 5), src * 9 / 4 + 1}) {
                TFilterBank bank;
                const float scale = float(dst) / float(src);
                ASSERT_TRUE(BuildFilterBank(0, src - 1, dst, scale, *kernel, 1, 4, bank));
                for (std::int32_t i = 0; i < dst; ++i) {
                    const TFilterDescriptor& desc = bank.DescriptorOf(i);
                    ASSERT_LE(desc.max_tap, bank.filter_tap_count);
                    std::int32_t sum = 0, magnitude = 0;
                    for (const Tap& tap : TapsOf(bank, i)) {
                        ASSERT_GE(tap.position, 0);
                        ASSERT_LT(tap.position, src);
                        sum += tap.weight;
                        magnitude += std::abs(tap.weight);
                    }
                    // A sum of 64 keeps flat areas unchanged, since (64 * v + 32) >> 6 is v again.
                    ASSERT_EQ(sum, 64) << src << " to " << dst << " at " << i;
                    // Within 128 a weighted sum of bytes is at most 128 * 255 = 32640, which fits
                    // a signed 16-bit value even after adding 32 for rounding.
                    ASSERT_LE(magnitude, 128);
                }
                // Mirrored geometry: filter i read backwards is filter dst - 1 - i, apart from
                // the lower middle tap of each, which takes up the rounding. The box kernel
                // takes both ends of its support and the clipped kernels round their window
                // down, so their ties go one way.
                const bool ties = k == std::int32_t(EKernel::Box) || kernel->Width_Clip() > 0;
                for (std::int32_t i = 0; i < dst && !ties; ++i) {
                    // Weights are added up per position, so a position held by several taps is
                    // compared as one. Mirrored positions are turned round: element 0 of 5 is
                    // compared with element 4.
                    std::map<std::int32_t, std::int32_t> one, other;
                    const auto mine = TapsOf(bank, i), mirrored = TapsOf(bank, dst - 1 - i);
                    for (const Tap& tap : mine)
                        one[tap.position] += tap.weight;
                    for (const Tap& tap : mirrored)
                        other[src - 1 - tap.position] += tap.weight;
                    // Both middles are given in this filter's coordinates. Of 4 taps the lower
                    // middle is index 1, of 5 it is 2. The sum of 64 asserted above guarantees
                    // that neither list is empty.
                    const std::int32_t skip[2] = {mine[(mine.size() - 1) / 2].position,
                                                  src - 1 -
                                                      mirrored[(mirrored.size() - 1) / 2].position};
                    // A position missing from the other map counts as weight 0, so comparing both
                    // ways finds taps present on one side only.
                    auto compare = [&](const std::map<std::int32_t, std::int32_t>& from,
                                       std::map<std::int32_t, std::int32_t>& to) {
                        for (const auto& [p, w] : from) {
                            if (p == skip[0] || p == skip[1]) continue;
                            ASSERT_LE(std::abs(w - (to.contains(p) ? to[p] : 0)), 2)
                                << src << " to " << dst << " filter " << i << " position " << p;
                        }
                    };
                    compare(one, other);
                    compare(other, one);
                }
            }
        }
    }
}

// Interior filters against the kernel's float weights: each within 1/64 but the tap that
// takes up the rounding.
TEST(ResamplerTables, WeightsFollowTheKernel) {
    for (std::int32_t k = 0; k < kKernelCount; ++k) {
        const auto kernel = CreateKernel(k);
        if (kernel->Width_Clip() > 0) continue; // clipped kernels keep fewer taps on purpose
        SCOPED_TRACE(kernel->Name());
        for (const auto& [src, dst] : {std::pair{100, 37}, std::pair{37, 100}, std::pair{50, 50}}) {
            TFilterBank bank;
            const float scale = float(dst) / float(src);
            ASSERT_TRUE(BuildFilterBank(0, src - 1, dst, scale, *kernel, 1, 1, bank));
            // Takes the middle half, outputs 9 to 26 of 37, to stay away from the ends, where a
            // filter's support crosses the border of the source.
            for (std::int32_t i = dst / 4; i < dst * 3 / 4; ++i) {
                const auto taps = TapsOf(bank, i);
                // Maps the centre of output i back to the source: from 100 to 37, output 0 sits at
                // 0.5 / 0.37 - 0.5 = 0.85.
                const float center = (float(i) + 0.5f) / scale - 0.5f;
                std::int32_t magnitude = 0;
                for (const Tap& tap : taps)
                    magnitude += std::abs(tap.weight);
                if (magnitude >= 128) continue; // negative lobes were shrunk
                const std::size_t middle = (taps.size() - 1) / 2;
                for (std::size_t t = 0; t < taps.size(); ++t) {
                    if (t == middle) continue;
                    const float d = center - float(taps[t].position);
                    // Reducing stretches the kernel by 1 / scale, and the factor scale brings the
                    // sum back near 1. With Linear at scale 0.37, an element at distance 1 gets
                    // 0.63 * 0.37 * 64 = 14.9.
                    const double expected =
                        scale < 1 ? kernel->Filter(d * scale) * scale * 64 : kernel->Filter(d) * 64;
                    // Rounding to a whole 64th moves a weight by at most 0.5; the rest allows for
                    // float arithmetic.
                    EXPECT_LE(std::fabs(taps[t].weight - expected), 0.5 + 1e-4)
                        << src << " to " << dst << " filter " << i << " tap " << t;
                }
            }
        }
    }
}

} // namespace resampler_kernels_test
} // namespace pelvor
