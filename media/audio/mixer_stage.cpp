/*
 * Changes the channel count of planar float blocks in two steps. take_input decides whether the
 * block needs mixing and, when the format or the target count has changed, picks either a fixed
 * converter or a table of speaker gains and resets the output. push_samples then relies on that
 * choice to mix the block.
 */
#include "media/audio/mixer_stage.h"

#include "media/audio/sample_formats.h"

namespace pelvor {

const PropertyTable& Tfastmix_filter::Table() {
    static const PropertyTable table(
        "Tfastmix_filter",
        {
            Parameter("output_channels", &Tfastmix_filter::Foutput_channels, 0),
        },
        &Taudio_filter_base::Table());
    return table;
}

void Tfastmix_filter::set_output_channels(std::int32_t channels) {
    if (channels == Foutput_channels) return;
    Foutput_channels = channels;
    // Makes the next block choose its converter again even if its own format is the same as
    // before.
    FDirty = true;
}

Efilter_result Tfastmix_filter::take_input(TAudioSampleBase& block) {
    FChanged = !Faudio_in.map(block, false);
    if (block.sample_format != kSampleFmtFltp || Foutput_channels <= 0 ||
        block.channel_count == Foutput_channels)
        return prSkip;
    if (FChanged || FDirty) {
        FConvert = ChannelCountConverter(Foutput_channels, block.channel_count);
        FSpeakerGains.clear();
        if (!FConvert)
            FSpeakerGains =
                SpeakerMixGains(Foutput_channels, block.channel_count, block.channel_layout);
        TAudioSampleBase format;
        format.map(block, true);
        format.channel_count = Foutput_channels;
        // The layout gets one low bit per channel, so 6 channels give 0x3F. Shifting a 64-bit
        // value by 64 is undefined, hence the separate case.
        format.channel_layout =
            Foutput_channels >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << Foutput_channels) - 1;
        if (!ResetOutput(format)) {
            // With both choices cleared, push_samples cannot be reached on a stale converter.
            FConvert = nullptr;
            FSpeakerGains.clear();
            return prError;
        }
    }
    return FConvert || !FSpeakerGains.empty() ? prOk : prSkip;
}

Efilter_result Tfastmix_filter::push_samples(TAudioSampleBase& block) {
    const std::int32_t count = block.sample_count();
    StartOutput(block);
    if (count == 0) return prOk;
    const TBufferArray<float> room = Faudio_out.append_float_room(count);
    if (room.empty()) return prError;
    const TBufferArray<float> planes = block.float_planes();
    if (FConvert)
        FConvert(planes.data(), room.data(), count, block.channel_count, Foutput_channels);
    else
        MixByGains(planes.data(), room.data(), count, block.channel_count, Foutput_channels,
                   FSpeakerGains);
    // The input goes only after it has been mixed; when no output room was available the block
    // still holds its samples.
    block.delete_samples(count, true);
    return prOk;
}

} // namespace pelvor
