#include "platform/audio/alsa_audio_sink.h"

#include <alsa/asoundlib.h>

#include <array>
#include <bit>
#include <mutex>

#include "platform/audio/threaded_audio_sink.h"

namespace pelvor::platform {

namespace {

// What the device may buffer ahead of the speaker: enough to ride out a busy moment, little
// enough that a stop is heard soon.
constexpr unsigned kLatencyMicroseconds = 500'000;

snd_pcm_format_t AlsaSampleFormat(const TAudioSinkFormat& format) {
    if (format.is_float) {
        if (format.bits_per_sample == 32) return SND_PCM_FORMAT_FLOAT_LE;
        if (format.bits_per_sample == 64) return SND_PCM_FORMAT_FLOAT64_LE;
        return SND_PCM_FORMAT_UNKNOWN;
    }
    switch (format.bits_per_sample) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

// ALSA's position for each bit of the speaker mask, lowest bit first.
constexpr std::array<unsigned, 11> kSpeakerPositions = {
    SND_CHMAP_FL,  SND_CHMAP_FR,  SND_CHMAP_FC, SND_CHMAP_LFE, SND_CHMAP_RL, SND_CHMAP_RR,
    SND_CHMAP_FLC, SND_CHMAP_FRC, SND_CHMAP_RC, SND_CHMAP_SL,  SND_CHMAP_SR};

// A device that cannot take a map keeps its own order.
void SetChannelMap(snd_pcm_t* pcm, const TAudioSinkFormat& format) {
    std::vector<unsigned> map = AlsaChannelPositions(format);
    map.insert(map.begin(), format.channels);
    snd_pcm_set_chmap(pcm, reinterpret_cast<const snd_pcm_chmap_t*>(map.data()));
}

// alsa-lib prints its own complaints to the standard error stream; a missing card is an
// expected answer here (the paced sink takes over), not something to print.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(IgnoreAlsaError); });
}

class TAlsaAudioSink : public TThreadedAudioSink {
public:
    TAlsaAudioSink(snd_pcm_t* pcm, const TAudioSinkFormat& format, BlockDone done)
        : TThreadedAudioSink(format, std::move(done)), pcm_(pcm) {
        StartWorker();
    }

    ~TAlsaAudioSink() override {
        StopWorker();
        snd_pcm_drain(pcm_);
        snd_pcm_close(pcm_);
    }

    std::optional<std::int64_t> PlayedFrames() override {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) < 0) return std::nullopt;
        return std::max<std::int64_t>(0, *TThreadedAudioSink::PlayedFrames() - delay);
    }

private:
    std::int64_t PlayBlock(std::span<const std::uint8_t> bytes) override {
        const std::size_t frame_bytes = format_.FrameBytes();
        const auto frames = static_cast<snd_pcm_uframes_t>(bytes.size() / frame_bytes);
        snd_pcm_uframes_t written = 0;
        while (written < frames && !Interrupted()) {
            const snd_pcm_sframes_t answer =
                snd_pcm_writei(pcm_, bytes.data() + written * frame_bytes, frames - written);
            if (answer >= 0) {
                written += static_cast<snd_pcm_uframes_t>(answer);
                continue;
            }
            // An underrun or a suspend: start the device again; anything else loses the
            // rest of the block rather than the whole playback.
            if (snd_pcm_recover(pcm_, static_cast<int>(answer), 1) < 0) break;
        }
        return static_cast<std::int64_t>(written);
    }

    void DropBuffered() override {
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
    }

    snd_pcm_t* pcm_;
};

} // namespace

std::vector<unsigned> AlsaChannelPositions(const TAudioSinkFormat& format) {
    std::vector<unsigned> positions(format.channels, SND_CHMAP_UNKNOWN);
    std::uint32_t mask = format.speaker_mask;
    for (unsigned& position : positions) {
        if (mask == 0) break;
        const int bit = std::countr_zero(mask);
        mask &= mask - 1;
        if (bit < static_cast<int>(kSpeakerPositions.size())) position = kSpeakerPositions[bit];
    }
    return positions;
}

std::unique_ptr<IAudioSink> OpenAlsaAudioSink(const std::string& device,
                                              const TAudioSinkFormat& format,
                                              IAudioSink::BlockDone done) {
    const snd_pcm_format_t sample_format = AlsaSampleFormat(format);
    if (sample_format == SND_PCM_FORMAT_UNKNOWN || format.channels == 0) return nullptr;
    QuietAlsaErrors();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    // Bursts must reach the receiver bit for bit: no rate conversion for them.
    const int soft_resample = format.non_audio ? 0 : 1;
    if (snd_pcm_set_params(pcm, sample_format, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                           format.sample_rate, soft_resample, kLatencyMicroseconds) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    if (format.channels > 2 && format.speaker_mask != 0) SetChannelMap(pcm, format);
    return std::make_unique<TAlsaAudioSink>(pcm, format, std::move(done));
}

} // namespace pelvor::platform
