// The stage that converts blocks between their sample format and its target: any of the ten
// formats to "fltp", where the other stages work, and "fltp" to any of them for the consumer.
// Other pairs, and blocks already in the target format, pass unchanged.
#pragma once

#include "media/audio/audio_filter_base.h"
#include "media/audio/format_converters.h"
#include "media/audio/sample_formats.h"

namespace pelvor {

class Taudioformat_filter : public Taudio_filter_base {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    std::int32_t sample_fmt() const { return FFormat; }
    // -1 to 9 are taken, any other number becomes -1 ("none": every block passes).
    void set_sample_fmt(std::int32_t format);

protected:
    Efilter_result take_input(TAudioSampleBase& block) override;
    Efilter_result push_samples(TAudioSampleBase& block) override;

private:
    std::int32_t FFormat = kSampleFmtS16;
    TFormatConvertProc FConvert = nullptr;
};

} // namespace pelvor
