/*
 * Picks one conversion routine per input format and runs whole blocks through it. take_input
 * chooses the routine and gives the output the block's format with only the sample format
 * replaced; push_samples calls FConvert unchecked, so it may only follow a take_input that
 * answered prOk.
 */
#include "media/audio/audio_format_stage.h"

namespace pelvor {

const PropertyTable& Taudioformat_filter::Table() {
    static const PropertyTable table("Taudioformat_filter",
                                     {
                                         Prop("sample_fmt", &Taudioformat_filter::sample_fmt,
                                              &Taudioformat_filter::set_sample_fmt, kSampleFmtS16),
                                     },
                                     &Taudio_filter_base::Table());
    return table;
}

void Taudioformat_filter::set_sample_fmt(std::int32_t format) {
    if (format < kSampleFmtNone || format > kSampleFmtDblp) format = kSampleFmtNone;
    if (format == FFormat) return;
    FFormat = format;
    FDirty = true;
}

Efilter_result Taudioformat_filter::take_input(TAudioSampleBase& block) {
    FChanged = !Faudio_in.map(block, false);
    if (block.sample_format == FFormat) return prSkip;
    if (FChanged || FDirty) {
        // Cleared first, so that a pair with "fltp" on neither side, such as s16 to s32, ends in
        // prSkip instead of running the previous routine.
        FConvert = nullptr;
        TAudioSampleBase format;
        format.map(block, true);
        format.sample_format = FFormat;
        if (!ResetOutput(format)) return prError;
        if (block.sample_format == kSampleFmtFltp)
            FConvert = FltpToFormat(FFormat, block.channel_count);
        else if (FFormat == kSampleFmtFltp)
            FConvert = FormatToFltp(block.sample_format, block.channel_count);
    }
    return FConvert ? prOk : prSkip;
}

Efilter_result Taudioformat_filter::push_samples(TAudioSampleBase& block) {
    const std::int32_t count = block.sample_count();
    if (count == 0) return prOk;
    // Has to come before append_room, which makes the output non-empty.
    StartOutput(block);
    const TBufferArray<std::uint8_t> room = Faudio_out.append_room(count);
    if (room.empty()) return prError;
    FConvert(block.buffers(), room.data(), count, block.channel_count);
    block.delete_samples(count, true);
    return prOk;
}

} // namespace pelvor
