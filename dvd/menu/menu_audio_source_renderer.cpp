/*
 * Turns a page's sound source into blocks of samples in page time. Render works out the mix's gain
 * for the moment, then alternates between taking converted samples and decoding more into the
 * filter chain until the request is filled, and pads the rest with silence. Page time and file
 * time differ by one offset, which Open and Restart set and which Seek and Render add. Converted
 * samples nobody has taken wait for the next Render, so a jump in the file has to empty the chain
 * too.
 */
#include "dvd/menu/menu_audio_source_renderer.h"

#include <cmath>
#include <string>

#include "dvd/menu/menu_scene.h"
#include "foundation/log.h"
#include "media/audio/sample_formats.h"

namespace pelvor {
namespace {

// At or below this gain nothing is heard: the source is not even decoded.
constexpr double kSilentGain_dB = -100.0;
constexpr std::int32_t kMenuSampleRate = 48000;
constexpr std::int32_t kMenuChannels = 2;

// Rounded, not truncated: 0.04 s at 48000 Hz has to give 1920 samples even if the product comes
// out a hair below.
std::int64_t SamplesFor(double duration, std::int32_t rate) {
    return static_cast<std::int64_t>(std::nearbyint(duration * rate));
}

// The count must match exactly, so a block that is already longer than asked for fails as well as
// a short one.
bool Lasts(const TAudioSampleBase& samples, double duration) {
    return samples.sample_rate > 0 &&
           samples.sample_count() == SamplesFor(duration, samples.sample_rate);
}

bool Short(const TAudioSampleBase& samples, double duration) {
    return samples.sample_count() < SamplesFor(duration, samples.sample_rate);
}

} // namespace

TAudio_Source_Renderer::TAudio_Source_Renderer(Taudio_source& source)
    : audio_mixes(&source), FSource(source) {
    audio_mixes.Assign(source.mixes);
    SetOutput(kMenuSampleRate, kMenuChannels, kSampleFmtS16);
}

void TAudio_Source_Renderer::SetOutput(std::int32_t sample_rate, std::int32_t channels,
                                       std::int32_t sample_format) {
    Faudio_filter.SetSampleRate(sample_rate);
    Faudio_filter.SetOutpuChannels(channels);
    Faudio_filter.OutFormat()->set_sample_fmt(sample_format);
}

bool TAudio_Source_Renderer::Open() {
    if (Opened()) return true;
    const bool opened = FAudio.Open(FSource.Getlocalized_file_name(), AVMEDIA_TYPE_AUDIO,
                                    FSource.src_stream_index(), FSource.src_start_time());
    // The page is made all the same, silent: say why it has no sound. A file that is not
    // found has no local name, so the source's own is named.
    if (!opened && !FSource.value().empty()) {
        const TMenu_Scene* page = FSource.parent_video_scene();
        AddLogFmt(LK_ERROR, "The sound %s of page %s does not load", FSource.value(),
                  page ? page->name() : std::string());
    }
    // A source that starts 5 s into its file gets the offset 5: page time 0 is file time 5, page
    // time 2 is file time 7.
    Fsrc_timestamp_offset = opened ? FSource.src_start_time() : 0;
    FSource.SetOpened(opened);
    return opened;
}

bool TAudio_Source_Renderer::Close() {
    const bool was_open = Opened();
    FAudio.Close();
    ResetChain();
    FSource.SetOpened(false);
    return was_open;
}

bool TAudio_Source_Renderer::Seek(double position) {
    if (!FAudio.opened()) return true;
    const EDecoderStatus status = FAudio.Seek(position + Fsrc_timestamp_offset);
    // The chain may still hold sound from before the jump, which would otherwise be delivered at
    // the new position.
    ResetChain();
    return status == DECSTAT_READY;
}

// FConverted points at a block the chain owns, so it is cleared together with the chain and cannot
// outlive it.
void TAudio_Source_Renderer::ResetChain() {
    Faudio_filter.UnInit();
    FAudioIn.free(true);
    FConverted = nullptr;
}

// The source plays on from source_time at this page time. Only seeking there would have
// the sound of the old position dropped on the way back to it, so the offset moves too.
void TAudio_Source_Renderer::Restart(double page_time, double source_time) {
    // With page time 10 and a restart at 3 s the offset becomes -7, so page time 11 then reads
    // file time 4.
    Fsrc_timestamp_offset = source_time - page_time;
    // The seek aims ahead of the wanted time by the lead; Convert then drops the blocks that end
    // before that time.
    FAudio.Seek(source_time - TMenu_Media_Source::kSeekLead);
    ResetChain();
}

bool TAudio_Source_Renderer::Render(EMenuPart menu_part, double relative_timestamp, double duration,
                                    TAudioSampleBase& samples) {
    // A caller's block without a format takes the chain's. This comes before the silent path,
    // because the sample count there depends on the rate.
    if (samples.sample_rate <= 0 || samples.channel_count <= 0) {
        samples.sample_rate = Faudio_filter.SampleRate();
        samples.channel_count = Faudio_filter.OutpuChannels();
        samples.sample_format = Faudio_filter.OutFormat()->sample_fmt();
    }
    audio_mixes.Compute_Interpolation(menu_part, relative_timestamp);
    // Nothing is decoded on this path, so the file stays where it was. When sound is wanted again,
    // Convert passes over the timestamped blocks that have gone by.
    if (audio_mixes.Gain_dB() <= kSilentGain_dB || !FAudio.opened()) {
        samples.fill_silence(duration);
        return Lasts(samples, duration);
    }
    const double page_time = samples.timestamp;
    if (!std::isnan(audio_mixes.PTS_Reset())) {
        Restart(page_time, audio_mixes.PTS_Reset());
        // Cleared once used, so the same request does not restart the source on the next call.
        audio_mixes.SetPTS_Reset(kNoPtsReset);
    }
    // Decoded blocks carry file time, so samples are moved to it while they are filled; the page
    // time saved above is put back at the end.
    samples.timestamp += Fsrc_timestamp_offset;
    bool formats_agree = TakeConverted(samples, duration);
    while (formats_agree && Short(samples, duration)) {
        bool own = false;
        const EDecoderStatus status = FAudio.Decode(own);
        if (InputEnded(status)) break;
        if (!own) continue;
        // The end of what samples already hold: a block at 12.0 with 0.02 s in it needs sound from
        // 12.02 on.
        const double from = samples.timestamp + samples.get_duration();
        // Convert empties the stream's decoded block, so it runs under the stream's lock.
        FAudio.stream().lock_do([&](TPreviewParam& decoded) { Convert(decoded.aud, from); });
        formats_agree = TakeConverted(samples, duration);
    }
    samples.fill_silence(duration);
    samples.timestamp = page_time;
    samples.apply_gain(audio_mixes.Gain_dB());
    return Lasts(samples, duration);
}

bool TAudio_Source_Renderer::TakeConverted(TAudioSampleBase& samples, double duration) {
    // Having nothing converted yet is no failure: Render goes on to decode.
    if (!FConverted) return true;
    if (samples.read_samples(*FConverted, true, duration) >= 0) return true;
    ResetChain();
    return false;
}

void TAudio_Source_Renderer::Convert(TAudioSampleBase& decoded, double from) {
    if (!decoded.buffers() || decoded.sample_count() == 0) return;
    // With from at 12.0, a block from 11.90 to 11.95 is dropped, while one that reaches past 12.0
    // goes in whole. A block without a timestamp is kept, as there is nothing to judge it by.
    if (decoded.has_timestamp() && decoded.timestamp + decoded.get_duration() <= from) return;
    // Samples of another format waiting at the chain's entrance are too few to be heard.
    if (FAudioIn.sample_count() == 0 || !FAudioIn.compare(decoded)) {
        FAudioIn.map(decoded, true);
        // Set only when the entrance starts afresh; otherwise the timestamp belongs to samples
        // already waiting there.
        FAudioIn.timestamp = decoded.timestamp;
    }
    FAudioIn.add(decoded);
    // Emptied once added, so the check at the top turns the same block away if it is met again.
    decoded.delete_samples(-1, true);
    FConverted = &Faudio_filter.process(FAudioIn);
}

} // namespace pelvor
