/*
 * Levels the loudness of planar float blocks window by window. take_input accepts the block and
 * prepares the output when the format or a setting changed; push_samples then measures each whole
 * window, lets FollowLevel move the gain and writes the scaled samples to Faudio_out. The current
 * gain and the started flag carry over from block to block, so levelling continues smoothly across
 * block borders until UnInit resets both.
 */
#include "media/audio/compressor_stage.h"

#include <algorithm>
#include <cmath>

#include "media/audio/audio_kernels.h"
#include "media/audio/sample_formats.h"

namespace pelvor {
namespace {

constexpr std::int32_t kWindowStep = 16; // whole steps of the level and gain kernels
constexpr double kSilenceLevel = -160;
// Longer windows wait for more input than any block holds.
constexpr double kMaxWindowSamples = 1 << 30;

// Builds shifted copies of the pointers, so the block's own planes stay where they are until
// delete_samples runs.
std::vector<float*> Advanced(const TBufferArray<float>& planes, std::int32_t offset) {
    std::vector<float*> moved;
    for (float* plane : planes)
        moved.push_back(plane + offset);
    return moved;
}

} // namespace

Tcompressor_filter::Tcompressor_filter() : FCompressionRangeFunction(DefaultCompressionRange) {
    // The default curve raises a level of -60 dB by 40 dB, -20 dB by 14 dB, and lowers full scale
    // by 6 dB.
    const float levels[] = {-60, -20, 0};
    const float gains[] = {40, 14, -6};
    FKnots.build(levels, gains);
}

const PropertyTable& Tcompressor_filter::Table() {
    using C = Tcompressor_filter;
    // Built once, on the first call. The defaults repeat the member initialisers in the header, so
    // a change to one has to be made in both.
    static const PropertyTable table("Tcompressor_filter",
                                     {
                                         Parameter("window_duration", &C::Fwindow_duration, 0.02),
                                         Parameter("max_gaindB", &C::Fmax_gaindB, 40.0),
                                         Parameter("gain_incr_ratedB", &C::Fgain_incr_ratedB, 3.0),
                                         Parameter("gain_decr_ratedB", &C::Fgain_decr_ratedB, 6.0),
                                         Prop("start_gaindB", &C::Fstart_gaindB, 0.0),
                                         Prop("soft_start", &C::Fsoft_start, false),
                                         Parameter("freeze_belowdB", &C::Ffreeze_belowdB, -60.0),
                                         Prop("max_control_channel", &C::Fmax_control_channel, 3),
                                         Prop("Knots", &C::FKnots),
                                     },
                                     &Taudio_filter_base::Table());
    return table;
}

void Tcompressor_filter::SetCompressionRangeFunction(TCompressionRangeFunction function) {
    // Calling an empty std::function throws; keeping the old one lets CompressRange call it
    // without a check.
    if (function) FCompressionRangeFunction = std::move(function);
}

void Tcompressor_filter::CompressRange(std::span<const double> values) {
    FCompressionRangeFunction(FKnots, values);
}

void Tcompressor_filter::UnInit() {
    Taudio_filter_base::UnInit();
    std::lock_guard lock(StageLock());
    FStarted = false;
    // Set at once so that current_gain() reports the starting value before the next window
    // arrives.
    FCurrent_Gain = static_cast<float>(Fstart_gaindB);
}

Efilter_result Tcompressor_filter::take_input(TAudioSampleBase& block) {
    // map answers whether the formats were equal before it replaced the view, so its negation
    // marks a change.
    FChanged = !Faudio_in.map(block, false);
    // push_samples relies on both checks: it reads the planes as float and divides by the rate.
    if (block.sample_format != kSampleFmtFltp || block.sample_rate <= 0) return prSkip;
    if ((FChanged || FDirty) && !ResetOutput(block)) return prError;
    return prOk;
}

std::int32_t Tcompressor_filter::WindowSamples(std::int32_t block_samples,
                                               std::int32_t rate) const {
    // Written as a negation so that NaN also selects the whole block.
    if (!(Fwindow_duration > 0)) return block_samples;
    // At least one sample, or the window would never advance.
    const double samples = std::clamp(std::round(Fwindow_duration * rate), 1.0, kMaxWindowSamples);
    const auto whole = static_cast<std::int32_t>(samples);
    // Rounds up to a multiple of 16: 0.02 s at 44100 Hz is 882 samples and becomes 896, while 960
    // at 48000 Hz stays.
    return (whole + kWindowStep - 1) / kWindowStep * kWindowStep;
}

void Tcompressor_filter::FollowLevel(double level, double window_seconds) {
    if (!FStarted) FCurrent_Gain = static_cast<float>(Fstart_gaindB);
    // Returning before FStarted is set means that silence at the beginning does not count as the
    // start; the first audible window still gets the soft-start choice below.
    if (level < Ffreeze_belowdB) return;
    const double target = FKnots.target_gain(static_cast<float>(level));
    double gain = target;
    // With soft start the first audible window takes its target gain directly; later ones are held
    // to the rates. A window of 0.02 s allows a rise of 0.06 dB and a fall of 0.12 dB at the
    // default settings.
    if (FStarted || !Fsoft_start) {
        const double lowest = FCurrent_Gain - window_seconds * Fgain_decr_ratedB;
        const double highest = FCurrent_Gain + window_seconds * Fgain_incr_ratedB;
        gain = std::min(std::max(target, lowest), highest);
    }
    // The ceiling is applied after the rates, so a lowered maximum takes effect at once, even when
    // that drops faster than the fall rate.
    FCurrent_Gain = static_cast<float>(std::min(gain, Fmax_gaindB));
    FStarted = true;
}

Efilter_result Tcompressor_filter::push_samples(TAudioSampleBase& block) {
    const std::int32_t count = block.sample_count();
    // Also keeps the loop below finite: with a whole-block window, an empty block would give a
    // window of 0 and `done` would never advance.
    if (count == 0) return prOk;
    const std::int32_t window = WindowSamples(count, block.sample_rate);
    const double window_seconds = double(window) / block.sample_rate;
    // Keeps the level measurement within the planes the block has, whatever the property was set
    // to.
    const std::int32_t control = std::clamp(Fmax_control_channel, 0, block.channel_count);
    const TBufferArray<float> planes = block.float_planes();
    const TAudioKernels& kernels = AudioKernels();
    StartOutput(block);
    std::int32_t done = 0;
    for (; count - done >= window; done += window) {
        const std::vector<float*> at = Advanced(planes, done);
        const float rms = kernels.level(at.data(), window, control, 1.0f);
        // The logarithm of zero is minus infinity, so digital silence gets a fixed low level
        // instead.
        FollowLevel(rms > 0 ? 20 * std::log10(double(rms)) : kSilenceLevel, window_seconds);
        // Room is requested anew for each window because growing the output can move its planes.
        const TBufferArray<float> room = Faudio_out.append_float_room(window);
        if (room.empty()) break;
        // Decibels become a factor, about 2 for 6 dB. All channels get the same factor, though
        // only the control channels were measured, so the balance between them is kept.
        kernels.gain(at.data(), room.data(), window,
                     static_cast<float>(std::pow(10.0, FCurrent_Gain / 20.0)), block.channel_count);
    }
    block.delete_samples(done, true);
    // An error means that a full window was there but none could be written. If room runs out
    // later, the finished windows count as success and the rest stays in the block.
    return done > 0 || count < window ? prOk : prError;
}

void DefaultCompressionRange(TKnotArray& knots, std::span<const double> values) {
    if (values.size() != 1) return;
    // v = 1 gives x = -30 and gains of 15 dB at -60 dB and -30 dB at full scale; v = 100 gives x =
    // -3 and gains of 55.5 dB and -3 dB. Any other number of values leaves the knots unchanged.
    const double x = (values[0] - 1) * 27 / 99 - 30;
    const float levels[] = {-60, 0};
    const float gains[] = {static_cast<float>(1.5 * x + 60), static_cast<float>(x)};
    knots.build(levels, gains);
}

} // namespace pelvor
