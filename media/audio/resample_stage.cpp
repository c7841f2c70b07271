/*
 * Resamples planar float blocks in two steps: take_input decides whether a block needs converting
 * and sets up the output format and the resampler, then push_samples runs each plane through that
 * resampler. push_samples uses the resampler unchecked, so take_input must have answered prOk for
 * the block first. Input that later output still needs stays in the block between calls.
 */
#include "media/audio/resample_stage.h"

#include <limits>

#include "media/audio/sample_formats.h"

namespace pelvor {
namespace {

constexpr std::int32_t kFilterSize = 16;
constexpr std::int32_t kPhaseShift = 10;
constexpr double kCutoff = 1.0;
constexpr std::int32_t kKaiserBeta = 12;
constexpr std::int64_t kRoomStep = 64;

} // namespace

const PropertyTable& Tresample_filter::Table() {
    static const PropertyTable table(
        "Tresample_filter",
        {
            Parameter("sample_rate", &Tresample_filter::Fsample_rate, 48000),
        },
        &Taudio_filter_base::Table());
    return table;
}

void Tresample_filter::set_sample_rate(std::int32_t rate) {
    if (rate == Fsample_rate) return;
    Fsample_rate = rate;
    // The flag makes take_input build a resampler for the new rate; until then the old one stays
    // in place.
    FDirty = true;
}

void Tresample_filter::UnInit() {
    {
        std::lock_guard lock(StageLock());
        FResampler.reset();
    }
    Taudio_filter_base::UnInit();
}

Efilter_result Tresample_filter::take_input(TAudioSampleBase& block) {
    FChanged = !Faudio_in.map(block, false);
    if (block.sample_format != kSampleFmtFltp || block.sample_rate == Fsample_rate) return prSkip;
    if (FChanged || FDirty || !FResampler) {
        // Dropped before any step that can fail, so that after an error the null pointer makes the
        // next call try again.
        FResampler.reset();
        TAudioSampleBase format;
        format.map(block, true);
        format.sample_rate = Fsample_rate;
        if (!ResetOutput(format)) return prError;
        auto resampler = std::make_unique<TPolyphaseResampler>();
        // Rates no resampler can serve are refused; the block stays where it is.
        if (!resampler->init(Fsample_rate, block.sample_rate, kFilterSize, kPhaseShift, false,
                             kCutoff, kKaiserBeta))
            return prError;
        FResampler = std::move(resampler);
    }
    return prOk;
}

Efilter_result Tresample_filter::push_samples(TAudioSampleBase& block) {
    // 1024 samples from 44100 to 48000 give 1114, which is rounded up below to a room of 1152;
    // 64-bit arithmetic keeps the product from overflowing.
    const std::int64_t exact =
        std::int64_t(block.sample_count()) * Fsample_rate / block.sample_rate;
    if (exact == 0) return prOk;
    const std::int64_t room64 = (exact + kRoomStep - 1) / kRoomStep * kRoomStep;
    if (room64 > std::numeric_limits<std::int32_t>::max()) return prError;
    const std::int32_t room = static_cast<std::int32_t>(room64);
    StartOutput(block);
    const TBufferArray<float> out = Faudio_out.append_float_room(room);
    if (out.empty()) return prError;
    const TBufferArray<float> in = block.float_planes();
    std::int32_t produced = 0, consumed = 0;
    // Storing the position before the last plane would shift the remaining planes against those
    // already done.
    for (std::size_t c = 0; c < in.size(); ++c)
        produced = FResampler->resample(in[c], out[c], block.sample_count(), consumed, room,
                                        c + 1 == in.size());
    block.delete_samples(consumed, true);
    Faudio_out.drop_back(room - produced);
    return prOk;
}

} // namespace pelvor
