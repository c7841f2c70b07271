// The audio chain every consumer runs its decoded blocks through: input format (to "fltp"),
// resampler, channel mixer, compressor (disabled until configured) and output format (to
// "flt" until the consumer sets another). Only the compressor appears in the chain's
// configuration text; the other stages are set up by the consumer through the properties.
#pragma once

#include <span>

#include "media/audio/audio_format_stage.h"
#include "media/audio/compressor_stage.h"
#include "media/audio/mixer_stage.h"
#include "media/audio/resample_stage.h"

namespace pelvor {

class TGpAudioFilter : public Taudio_filter_Chain {
public:
    TGpAudioFilter();

    // The stages the properties reach; writing one replaces the reference, not the stage in
    // the chain.
    Taudioformat_filter* InFormat() const { return FInFormat; }
    Tresample_filter* Resampler() const { return FResampler; }
    Tfastmix_filter* UpDownMixer() const { return FUpDownMixer; }
    Tcompressor_filter* Compressor() const { return FCompressor; }
    Taudioformat_filter* OutFormat() const { return FOutFormat; }
    void SetInFormat(Taudioformat_filter* stage) { FInFormat = stage; }
    void SetResampler(Tresample_filter* stage) { FResampler = stage; }
    void SetUpDownMixer(Tfastmix_filter* stage) { FUpDownMixer = stage; }
    void SetCompressor(Tcompressor_filter* stage) { FCompressor = stage; }
    void SetOutFormat(Taudioformat_filter* stage) { FOutFormat = stage; }

    // The resampler's target rate; 48000 without a resampler.
    std::int32_t SampleRate() const;
    void SetSampleRate(std::int32_t rate);
    // The mixer's output channel count (0 leaves it alone); 6 without a mixer.
    std::int32_t OutpuChannels() const;
    void SetOutpuChannels(std::int32_t channels);

    // Rebuilds the compressor's knots from a compression setting.
    void SetKnots(std::span<const double> values);

private:
    Taudioformat_filter* FInFormat = nullptr;
    Tresample_filter* FResampler = nullptr;
    Tfastmix_filter* FUpDownMixer = nullptr;
    Tcompressor_filter* FCompressor = nullptr;
    Taudioformat_filter* FOutFormat = nullptr;
};

} // namespace pelvor
