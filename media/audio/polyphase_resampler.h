// A windowed-sinc polyphase resampler for one rate pair. The filter bank holds one row of
// taps per phase (plus row P, phase 0 a tap later, for interpolation between phases). The
// read position counts in phase units; the look-ahead the next output sample still needs
// stays with the caller, who hands it in again at the front of the next block, so that block
// boundaries do not change the output.
//
// Every call for a block starts from the same position; only the call with `update_ctx`
// stores the new one, so that the planes of one block go through one after another.
#pragma once

#include <cstdint>
#include <vector>

namespace pelvor {

class TPolyphaseResampler {
public:
    // Windows of the filter builder: 0 cubic, 1 Blackman-Nuttall, 2 or more Kaiser with that
    // β. False when a rate or the phase shift is unusable (then nothing is set up).
    bool init(std::int32_t out_rate, std::int32_t in_rate, std::int32_t filter_size,
              std::int32_t phase_shift, bool linear, double cutoff, std::int32_t window_type);

    // Spreads `sample_delta` more input samples over the next `compensation_distance`
    // output samples.
    void compensate(std::int64_t sample_delta, std::int64_t compensation_distance);

    // Writes up to dst_size samples resampled from src_size input samples and answers how
    // many; `consumed` answers the input samples no later output needs. Output stops where
    // the input ends, so nothing past src_size is read.
    std::int32_t resample(const float* src, float* dst, std::int32_t src_size,
                          std::int32_t& consumed, std::int32_t dst_size, bool update_ctx);

    std::int32_t filter_length() const { return Ffilter_length; }
    std::int32_t dst_incr() const { return Fdst_incr; }
    std::int32_t src_incr() const { return Fsrc_incr; }
    std::int32_t index() const { return Findex; }
    const std::vector<float>& filter_bank() const { return Ffilter_bank; }

    // The dot product of `length` taps, as the processor's best variant computes it.
    using TDotProduct = double (*)(const float* samples, const float* taps, std::int32_t length);
    // The variant used: plain sums in extended precision, vector ones in single precision.
    void set_dot_product(TDotProduct dot) { Fdot = dot; }
    static TDotProduct PlainDotProduct();
    static TDotProduct BestDotProduct();

private:
    double MirroredDot(const float* src, std::int32_t src_size, std::int32_t start,
                       const float* taps) const;

    std::vector<float> Ffilter_bank;
    std::int32_t Ffilter_length = 0;
    std::int32_t Fideal_dst_incr = 0;
    std::int32_t Fdst_incr = 0;
    std::int32_t Findex = 0;
    std::int32_t Ffrac = 0;
    std::int32_t Fsrc_incr = 0;
    std::int32_t Fcompensation_distance = 0;
    std::int32_t Fphase_shift = 0;
    std::int32_t Fphase_mask = 0;
    bool Flinear = false;
    TDotProduct Fdot = BestDotProduct();
};

} // namespace pelvor
