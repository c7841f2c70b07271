/*
 * Changes the sample rate of one float stream with a bank of short filters, one row per fractional
 * position between two input samples. init designs the bank and sets the start position; resample
 * then walks the input in phase units, applies the row for each position and reports how many
 * input samples are finished. The position, its remainder and any running compensation carry over
 * between calls, so the caller must present the unconsumed samples again at the start of the next
 * block.
 */
#include "media/audio/polyphase_resampler.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <limits>
#include <numbers>

#include "foundation/cpu_info.h"

namespace pelvor {
namespace {

// Filter banks beyond this many taps come only from absurd rate pairs.
constexpr std::int64_t kMaxBankTaps = std::int64_t(1) << 24;

// The modified Bessel function of the first kind, order 0, by 49 terms of its series.
double BesselI0(double x) {
    // Each term follows from the one before by the factor (x² / 4) / k², which avoids computing
    // large powers and factorials.
    const double quarter_square = x * x / 4;
    double term = 1, sum = 1;
    for (int k = 1; k <= 49; ++k) {
        term *= quarter_square / (double(k) * k);
        sum += term;
    }
    return sum;
}

// The weight of one tap for an output lying `phase` input samples after the centre tap. Type 0 is
// a cubic curve that does not use the sinc, type 1 multiplies the sinc by a four-term cosine
// window, and larger types use a Kaiser window with the type as its shape parameter.
double WindowedSinc(std::int32_t tap, std::int32_t center, double phase, double factor,
                    std::int32_t length, std::int32_t window_type) {
    const double pi = std::numbers::pi;
    const double offset = (tap - center) - phase;
    const double x = pi * offset * factor;
    // At the exact centre the quotient would be 0 / 0; its limit is 1.
    double y = x == 0 ? 1.0 : std::sin(x) / x;
    if (window_type == 0) {
        const double d = std::abs(offset * factor);
        const double d2 = d * d, d3 = d2 * d;
        return d < 1 ? 1 - 3 * d2 + 2 * d3 - 0.5 * (d3 - d2) : -0.5 * (d3 - 5 * d2 + 8 * d - 4);
    }
    if (window_type == 1) {
        const double w = 2 * x / (factor * length) + pi;
        return y * (0.3635819 - 0.4891775 * std::cos(w) + 0.1365995 * std::cos(2 * w) -
                    0.0106411 * std::cos(3 * w));
    }
    const double w = 2 * x / (factor * length * pi);
    // The max keeps rounding or a tap just outside the window from giving sqrt a negative value.
    // The constant divisor of the Kaiser window is omitted, since BuildFilter normalises each row.
    return y * BesselI0(window_type * std::sqrt(std::max(1 - w * w, 0.0)));
}

// Rows 0 to phases - 1 of `bank`, each phase's taps summing to 1.
void BuildFilter(float* bank, std::int32_t length, std::int32_t window_type, std::int32_t phases,
                 double factor) {
    const std::int32_t center = (length - 1) / 2;
    std::vector<double> taps(static_cast<std::size_t>(length));
    for (std::int32_t p = 0; p < phases; ++p) {
        double sum = 0;
        for (std::int32_t i = 0; i < length; ++i) {
            taps[std::size_t(i)] =
                WindowedSinc(i, center, double(p) / phases, factor, length, window_type);
            sum += taps[std::size_t(i)];
        }
        // Dividing by the sum keeps a constant signal at the same level in every phase.
        for (std::int32_t i = 0; i < length; ++i)
            bank[std::int64_t(p) * length + i] = static_cast<float>(taps[std::size_t(i)] / sum);
    }
}

// Sums in long double, so its results can differ in the last bits from the single precision SSE2
// version.
double PlainDot(const float* samples, const float* taps, std::int32_t length) {
    long double sum = 0;
    for (std::int32_t i = 0; i < length; ++i)
        sum += static_cast<long double>(samples[i]) * taps[i];
    return static_cast<double>(sum);
}

// Four taps per step in single precision; the rest one by one.
double Sse2Dot(const float* samples, const float* taps, std::int32_t length) {
    __m128 sums = _mm_setzero_ps();
    std::int32_t i = 0;
    for (; i + 4 <= length; i += 4)
        sums = _mm_add_ps(sums, _mm_mul_ps(_mm_loadu_ps(samples + i), _mm_loadu_ps(taps + i)));
    float lanes[4];
    _mm_storeu_ps(lanes, sums);
    float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < length; ++i)
        sum += samples[i] * taps[i];
    return sum;
}

} // namespace

TPolyphaseResampler::TDotProduct TPolyphaseResampler::PlainDotProduct() {
    return PlainDot;
}

TPolyphaseResampler::TDotProduct TPolyphaseResampler::BestDotProduct() {
    return CpuInfo().Has(SIMD_SSE2) ? Sse2Dot : PlainDot;
}

// All checks come before the first member is written, so a failed call leaves an earlier setup
// intact. The form !(cutoff > 0) also rejects NaN.
bool TPolyphaseResampler::init(std::int32_t out_rate, std::int32_t in_rate,
                               std::int32_t filter_size, std::int32_t phase_shift, bool linear,
                               double cutoff, std::int32_t window_type) {
    if (out_rate <= 0 || in_rate <= 0 || filter_size <= 0 || phase_shift < 0 || phase_shift > 16 ||
        !(cutoff > 0) || window_type < 0)
        return false;
    const std::int32_t phases = std::int32_t(1) << phase_shift;
    // Positions count in phase units in 32 bits.
    if (std::int64_t(in_rate) * phases > std::numeric_limits<std::int32_t>::max()) return false;
    // When the rate goes down, the filter narrows to the output's band and needs more taps: 48000
    // to 44100 with cutoff 1 gives factor 0.91875, and a filter size of 16 becomes 18 taps.
    const double factor = std::min(1.0, out_rate * cutoff / in_rate);
    const double length = std::max(1.0, std::ceil(filter_size / factor));
    // Compared as double, before the cast to 32 bits could overflow.
    if (length * (phases + 1) > double(kMaxBankTaps)) return false;
    const std::int32_t taps = static_cast<std::int32_t>(length);

    Ffilter_bank.assign(std::size_t(phases + 1) * std::size_t(taps), 0.0f);
    BuildFilter(Ffilter_bank.data(), taps, window_type, phases, factor);
    // The extra row is row 0 delayed by one tap, with its last tap wrapped to the front. Linear
    // mode reads it as the neighbour of the last phase.
    float* last = Ffilter_bank.data() + std::size_t(phases) * std::size_t(taps);
    std::copy(Ffilter_bank.begin(), Ffilter_bank.begin() + (taps - 1), last + 1);
    last[0] = Ffilter_bank[std::size_t(taps - 1)];

    Ffilter_length = taps;
    Fphase_shift = phase_shift;
    Fphase_mask = phases - 1;
    Flinear = linear;
    Fsrc_incr = out_rate;
    // The step per output is Fdst_incr / Fsrc_incr phase units. For 48000 to 44100 with 1024
    // phases that is 49152000 / 44100, or 1114 with remainder 24600.
    Fideal_dst_incr = Fdst_incr = in_rate * phases;
    // Starts before the input so that the centre tap of the first output lies on sample 0.
    Findex = -phases * ((taps - 1) / 2);
    Ffrac = 0;
    Fcompensation_distance = 0;
    return true;
}

// Spreads `sample_delta` extra outputs over the next `compensation_distance` ones: 10 over 1000
// shortens the step by 1%. A negative delta lengthens it, and a distance outside the 32-bit
// positive range cancels any running compensation.
void TPolyphaseResampler::compensate(std::int64_t sample_delta,
                                     std::int64_t compensation_distance) {
    if (compensation_distance <= 0 ||
        compensation_distance > std::numeric_limits<std::int32_t>::max()) {
        Fcompensation_distance = 0;
        Fdst_incr = Fideal_dst_incr;
        return;
    }
    Fcompensation_distance = static_cast<std::int32_t>(compensation_distance);
    Fdst_incr = static_cast<std::int32_t>(
        Fideal_dst_incr - std::llround(double(Fideal_dst_incr) * double(sample_delta) /
                                       double(compensation_distance)));
}

double TPolyphaseResampler::MirroredDot(const float* src, std::int32_t src_size, std::int32_t start,
                                        const float* taps) const {
    long double sum = 0;
    // Positions before the block are reflected, so -3 reads sample 3; the modulo keeps the index
    // inside a block shorter than the reflection.
    for (std::int32_t i = 0; i < Ffilter_length; ++i)
        sum += static_cast<long double>(src[std::abs(start + i) % src_size]) * taps[i];
    return static_cast<double>(sum);
}

std::int32_t TPolyphaseResampler::resample(const float* src, float* dst, std::int32_t src_size,
                                           std::int32_t& consumed, std::int32_t dst_size,
                                           bool update_ctx) {
    consumed = 0;
    if (Ffilter_bank.empty() || src_size <= 0) return 0;
    std::int64_t index = Findex;
    std::int32_t frac = Ffrac;
    std::int32_t step = Fdst_incr / Fsrc_incr;
    std::int32_t step_frac = Fdst_incr % Fsrc_incr;
    std::int32_t distance = Fcompensation_distance;
    const std::int32_t length = Ffilter_length;

    std::int32_t produced = 0;
    for (; produced < dst_size; ++produced) {
        // Mask and arithmetic shift also split negative positions correctly: -7078 with 1024
        // phases gives start -7 and phase 90.
        const float* row = Ffilter_bank.data() + (index & Fphase_mask) * length;
        const std::int64_t start = index >> Fphase_shift;
        // The first samples of a stream wait, like every other, until their whole window is
        // there: a mirrored start read from a shorter block would differ with the cut.
        if (start + length > src_size) break;
        double value;
        if (start < 0) {
            value = MirroredDot(src, src_size, std::int32_t(start), row);
        } else if (Flinear) {
            const double a = Fdot(src + start, row, length);
            const double b = Fdot(src + start, row + length, length);
            // `frac` stays below Fsrc_incr, so the weight of the next phase is below 1.
            value = a + (b - a) * frac / Fsrc_incr;
        } else {
            value = Fdot(src + start, row, length);
        }
        dst[produced] = static_cast<float>(value);
        frac += step_frac;
        index += step;
        // Both addends are below Fsrc_incr, so one carry is enough.
        if (frac >= Fsrc_incr) {
            frac -= Fsrc_incr;
            ++index;
        }
        // The compensation ends after exactly `distance` outputs, even within a block. A distance
        // of 0 never matches.
        if (produced + 1 == distance) {
            distance = 0;
            step = Fideal_dst_incr / Fsrc_incr;
            step_frac = Fideal_dst_incr % Fsrc_incr;
        }
    }
    // A position still before the stream's start consumes nothing and is kept whole; otherwise the
    // full samples are reported and only the phase remains.
    consumed = static_cast<std::int32_t>(std::max<std::int64_t>(index, 0) >> Fphase_shift);
    if (index >= 0) index &= Fphase_mask;
    // Without the update, the next call starts again from the same position.
    if (update_ctx) {
        Ffrac = frac;
        Findex = static_cast<std::int32_t>(index);
        // Rebuilt from its two parts, because the loop may have returned to the ideal step.
        Fdst_incr = step_frac + Fsrc_incr * step;
        Fcompensation_distance = distance != 0 ? distance - produced : 0;
    }
    return produced;
}

} // namespace pelvor
