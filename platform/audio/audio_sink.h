// The contract of an audio device as the wave output sees it. The wave output keeps its ring
// of blocks and hands each filled block to a sink; the sink plays the blocks in the order it
// got them and reports each one back when it is done with it, from a thread of its own or
// from inside Submit. Three sinks keep this contract: ALSA (`alsa_audio_sink.h`), a device
// that consumes samples at real-time pace when no sound card opens (`paced_audio_sink.h`),
// and a memory sink for tests (`memory_audio_sink.h`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace pelvor::platform {

struct TAudioSinkFormat {
    std::uint32_t sample_rate = 48000;
    std::uint32_t channels = 2;
    std::uint32_t bits_per_sample = 16;
    bool is_float = false;
    // Speakers of the channels, one bit each in the order of the channels (front left 0x1,
    // front right 0x2, front centre 0x4, low frequency 0x8, back left 0x10, back right 0x20,
    // side left 0x200, side right 0x400); 0 when the device's default order applies.
    std::uint32_t speaker_mask = 0;
    // IEC 61937 bursts for an S/PDIF receiver rather than samples to play.
    bool non_audio = false;

    std::uint32_t FrameBytes() const { return channels * (bits_per_sample / 8); }
};

class IAudioSink {
public:
    // Called once for every submitted block, with the number it was submitted with.
    using BlockDone = std::function<void(std::size_t block)>;

    virtual ~IAudioSink() = default;
    // Queues `bytes` (whole frames) to play; they stay valid and unchanged until the block is
    // reported done. Never blocks for long.
    virtual void Submit(std::size_t block, std::span<const std::uint8_t> bytes) = 0;
    // Drops what is queued or playing; every block handed over is reported done before Reset
    // returns, and the played position starts again at 0.
    virtual void Reset() = 0;
    // Frames played since the sink opened or was last reset; empty when the device cannot
    // tell.
    virtual std::optional<std::int64_t> PlayedFrames() = 0;
    // Destroying a sink after every block was reported done lets what it still buffers play
    // out first; destroying it earlier drops the rest.
};

// Opens a sink for `format` that reports finished blocks to `done`; null when it cannot.
using AudioSinkFactory =
    std::function<std::unique_ptr<IAudioSink>(const TAudioSinkFormat&, IAudioSink::BlockDone)>;

// The system's sink: the ALSA device named by the environment variable PELVOR_AUDIO_DEVICE,
// else the default device (for non-audio, the first card's IEC958 output); when that does
// not open, a device-free sink that consumes the samples at real-time pace. Null only for
// formats no sink takes.
std::unique_ptr<IAudioSink> OpenSystemAudioSink(const TAudioSinkFormat& format,
                                                IAudioSink::BlockDone done);

} // namespace pelvor::platform
