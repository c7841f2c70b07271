// The stage that changes the channel count of "fltp" blocks to `output_channels` (0 leaves
// it alone): fixed formulas for the common counts, a mix by speaker position for other
// inputs to mono, stereo or 5.1.
#pragma once

#include <vector>

#include "media/audio/audio_filter_base.h"
#include "media/audio/channel_mixing.h"

namespace pelvor {

class Tfastmix_filter : public Taudio_filter_base {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    std::int32_t output_channels() const { return Foutput_channels; }
    void set_output_channels(std::int32_t channels);

protected:
    Efilter_result take_input(TAudioSampleBase& block) override;
    Efilter_result push_samples(TAudioSampleBase& block) override;

private:
    std::int32_t Foutput_channels = 0;
    TChannelCountConvertProc FConvert = nullptr;
    std::vector<double> FSpeakerGains; // when no formula applies
};

} // namespace pelvor
