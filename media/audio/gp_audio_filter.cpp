/*
 * Builds the audio chain and forwards a few settings to its stages. The constructor adds the five
 * stages in processing order and keeps plain pointers to them, while the chain owns the objects.
 * The property methods lock the chain's list before they go through these pointers. Where a
 * pointer has been set to null, the getters return a fixed default and the setters do nothing.
 */
#include "media/audio/gp_audio_filter.h"

namespace pelvor {
namespace {

// The raw pointer is taken before the move, because the move leaves `stage` empty.
template <typename F> F* AddStage(TGpAudioFilter& chain, bool auto_config) {
    auto stage = std::make_unique<F>();
    F* added = stage.get();
    stage->set_auto_config(auto_config);
    chain.Add(std::move(stage));
    return added;
}

void RegisterAudioStages() {
    // The static initialiser runs once per process, even when several threads build chains; the
    // format filter is registered once although a chain holds two.
    static const bool registered = [] {
        Tfilter_pool& pool = AudioFilterPool();
        pool.register_filter<Taudioformat_filter>();
        pool.register_filter<Tresample_filter>();
        pool.register_filter<Tfastmix_filter>();
        pool.register_filter<Tcompressor_filter>();
        return true;
    }();
    (void)registered;
}

} // namespace

TGpAudioFilter::TGpAudioFilter() {
    RegisterAudioStages();
    FInFormat = AddStage<Taudioformat_filter>(*this, true);
    FInFormat->set_sample_fmt(kSampleFmtFltp);
    FResampler = AddStage<Tresample_filter>(*this, true);
    FUpDownMixer = AddStage<Tfastmix_filter>(*this, true);
    FCompressor = AddStage<Tcompressor_filter>(*this, false);
    FCompressor->SetEnabled(false);
    FOutFormat = AddStage<Taudioformat_filter>(*this, true);
    FOutFormat->set_sample_fmt(kSampleFmtFlt);
}

std::int32_t TGpAudioFilter::SampleRate() const {
    auto lock = LockList();
    return FResampler ? FResampler->sample_rate() : 48000;
}

void TGpAudioFilter::SetSampleRate(std::int32_t rate) {
    auto lock = LockList();
    if (FResampler) FResampler->set_sample_rate(rate);
}

std::int32_t TGpAudioFilter::OutpuChannels() const {
    auto lock = LockList();
    return FUpDownMixer ? FUpDownMixer->output_channels() : 6;
}

void TGpAudioFilter::SetOutpuChannels(std::int32_t channels) {
    auto lock = LockList();
    if (FUpDownMixer) FUpDownMixer->set_output_channels(channels);
}

void TGpAudioFilter::SetKnots(std::span<const double> values) {
    auto lock = LockList();
    if (FCompressor) FCompressor->CompressRange(values);
}

} // namespace pelvor
