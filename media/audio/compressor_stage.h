// An automatic gain control on "fltp" blocks. The input is cut into windows; each window's
// level (the RMS of its first `max_control_channel` channels, in dB of full scale) looks up
// the wanted gain on the knot curve, and the applied gain moves towards it no faster than
// the rise and fall rates per second of audio allow. Windows quieter than `freeze_belowdB`
// keep the gain. A rest shorter than one window stays in the block for the next call.
#pragma once

#include <functional>
#include <span>

#include "media/audio/audio_filter_base.h"
#include "media/audio/knots.h"

namespace pelvor {

// Turns the values of a compression setting into knots.
using TCompressionRangeFunction =
    std::function<void(TKnotArray& knots, std::span<const double> values)>;

class Tcompressor_filter : public Taudio_filter_base {
public:
    Tcompressor_filter();

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    double Fwindow_duration = 0.02; // seconds; 0 or less: the whole block
    double Fmax_gaindB = 40;
    double Fgain_incr_ratedB = 3;
    double Fgain_decr_ratedB = 6;
    double Fstart_gaindB = 0;
    bool Fsoft_start = false;
    double Ffreeze_belowdB = -60;
    std::int32_t Fmax_control_channel = 3;
    TKnotArray FKnots;

    // An empty function is ignored.
    void SetCompressionRangeFunction(TCompressionRangeFunction function);
    // Hands the values to the range function, which rebuilds the knots.
    void CompressRange(std::span<const double> values);

    // The gain now applied, in dB.
    float current_gain() const { return FCurrent_Gain; }
    bool started() const { return FStarted; }

    // Releases the buffers and starts again from `start_gaindB`.
    void UnInit() override;

protected:
    Efilter_result take_input(TAudioSampleBase& block) override;
    Efilter_result push_samples(TAudioSampleBase& block) override;

private:
    std::int32_t WindowSamples(std::int32_t block_samples, std::int32_t rate) const;
    void FollowLevel(double level, double window_seconds);

    float FCurrent_Gain = 0;
    bool FStarted = false;
    TCompressionRangeFunction FCompressionRangeFunction;
};

// The default range function: one value v from 1 to 100 gives the knots
// (-60 dB → 1.5 x + 60 dB) and (0 dB → x dB) with x = (v − 1) × 27 / 99 − 30.
void DefaultCompressionRange(TKnotArray& knots, std::span<const double> values);

} // namespace pelvor
