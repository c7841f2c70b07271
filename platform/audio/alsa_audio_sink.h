// The sink over an ALSA playback device. Blocks are written to the device on the sink's
// worker; a block counts as done once the device has taken it into its own buffer, and
// closing the sink lets that buffer play out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_sink.h"

namespace pelvor::platform {

// Opens the ALSA PCM `device` for `format`; null when the device or the format is refused.
std::unique_ptr<IAudioSink> OpenAlsaAudioSink(const std::string& device,
                                              const TAudioSinkFormat& format,
                                              IAudioSink::BlockDone done);

// ALSA's speaker position (SND_CHMAP_*) of each channel: the speaker mask's bits in
// ascending order; channels beyond the mask have no known position.
std::vector<unsigned> AlsaChannelPositions(const TAudioSinkFormat& format);

} // namespace pelvor::platform
