// The stage that changes the sample rate of "fltp" blocks to `sample_rate` through a
// polyphase resampler of 16 taps at full band, 1024 phases and a Kaiser window (β 12). The
// input samples later output still needs stay in the block for the next call.
#pragma once

#include <memory>

#include "media/audio/audio_filter_base.h"
#include "media/audio/polyphase_resampler.h"

namespace pelvor {

class Tresample_filter : public Taudio_filter_base {
public:
    Tresample_filter() { FDirty = true; }

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    std::int32_t sample_rate() const { return Fsample_rate; }
    void set_sample_rate(std::int32_t rate);

    // Frees the resampler, then the buffers.
    void UnInit() override;

    const TPolyphaseResampler* resampler() const { return FResampler.get(); }

protected:
    Efilter_result take_input(TAudioSampleBase& block) override;
    Efilter_result push_samples(TAudioSampleBase& block) override;

private:
    std::int32_t Fsample_rate = 48000;
    std::unique_ptr<TPolyphaseResampler> FResampler;
};

} // namespace pelvor
