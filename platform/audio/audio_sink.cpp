#include "platform/audio/audio_sink.h"

#include <cstdlib>

#include "platform/audio/alsa_audio_sink.h"
#include "platform/audio/paced_audio_sink.h"

namespace pelvor::platform {

namespace {

constexpr const char* kDeviceVariable = "PELVOR_AUDIO_DEVICE";
// The first card's S/PDIF output, marked as carrying non-audio data (consumer format, 48 kHz,
// original, PCM coder: the channel status a receiver of bursts expects).
constexpr const char* kPassThroughDevice = "iec958:AES0=0x6,AES1=0x82,AES2=0x0,AES3=0x2";

std::string DeviceFor(const TAudioSinkFormat& format) {
    if (const char* named = std::getenv(kDeviceVariable); named && *named) return named;
    return format.non_audio ? kPassThroughDevice : "default";
}

} // namespace

std::unique_ptr<IAudioSink> OpenSystemAudioSink(const TAudioSinkFormat& format,
                                                IAudioSink::BlockDone done) {
    if (format.channels == 0 || format.sample_rate == 0 || format.FrameBytes() == 0) return nullptr;
    if (auto alsa = OpenAlsaAudioSink(DeviceFor(format), format, done)) return alsa;
    return std::make_unique<TPacedAudioSink>(format, std::move(done),
                                             std::make_shared<TSteadyAudioClock>());
}

} // namespace pelvor::platform
