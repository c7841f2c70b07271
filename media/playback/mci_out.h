// The wave output: the system's one way to play audio. The byte stream the writer gives is
// cut into a fixed ring of equal blocks; each filled block goes to the audio sink
// (platform/audio/audio_sink.h), the writer waits while every block is with the sink, and
// closing waits until the sink has played them all. No block is allocated while playing.
// The output can also carry AC-3 and DTS frames to an S/PDIF receiver, wrapped in IEC 61937
// bursts (spdif_packer.h).
//
// All operations run on the writer's thread; the sink reports finished blocks from its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_sink.h"

namespace pelvor {

class TSpdifPacker;

// Channel flags of `open`: the speakers a stream has.
enum TChannelFlag : std::uint32_t {
    CH_FRONT_CENTER = 0x1,
    CH_FRONT_LEFT = 0x2,
    CH_FRONT_RIGHT = 0x4,
    CH_BACK_LEFT = 0x20,
    CH_BACK_RIGHT = 0x40,
    CH_SIDE_LEFT = 0x100,
    CH_SIDE_RIGHT = 0x200,
    CH_LOW_FREQUENCY = 0x1000,
};

// The speaker mask of a set of channel flags; flags without a speaker are ignored.
std::uint32_t SpeakerMaskFromChannelFlags(std::uint32_t channel_flags);

class TMCI_Out {
public:
    explicit TMCI_Out(platform::AudioSinkFactory sink_factory = platform::OpenSystemAudioSink);
    ~TMCI_Out();
    TMCI_Out(const TMCI_Out&) = delete;
    TMCI_Out& operator=(const TMCI_Out&) = delete;

    // Opens the output for PCM: `block_count` blocks of `samples_per_block` sample frames.
    // More than two channels, or float samples, carry the speakers of `channel_flags`. False,
    // with the output closed, when the blocks or the sink cannot be had. Opening an open
    // output closes it first.
    bool open(std::uint32_t sample_rate, std::uint32_t channels, std::uint32_t bits_per_sample,
              std::uint32_t samples_per_block, std::uint32_t block_count,
              std::uint32_t channel_flags, bool is_float);
    // Opens the output for S/PDIF pass-through (writeAC3, writeDTS).
    bool openAC3ToSpdif();

    // Queues `length` bytes, waiting while no block is free; nothing when closed.
    int rawwrite(const void* buffer, std::size_t length);
    // Queues the partly filled block, if any.
    void SendLast();
    // True while some block is with the sink.
    bool StillPlaying();
    // Waits until the sink has played every queued block, then closes; nothing when closed.
    // What was written but not sent with SendLast is dropped.
    void rawclose();
    // Drops what is queued at once; the positions start again at 0.
    void flush();

    // The played position in microseconds; -1 when closed or the sink cannot tell.
    std::int64_t AvPlaybackPosition();
    // Sample frames accepted but not yet played; 0 when closed or the sink cannot tell.
    std::int64_t PlaybackOffsetInSamples();

    // Compressed frames for the pass-through output; nothing unless it is open.
    int writeAC3(const void* buffer, std::size_t length);
    int writeDTS(const void* buffer, std::size_t length);

    std::uint32_t channel_count() const { return fchannel_count; }
    // The device rate; during pass-through the rate of the last frame parsed.
    std::uint32_t sample_rate() const;

private:
    enum class TBlockState : std::uint8_t { Free, Queued };

    bool OpenRing(const platform::TAudioSinkFormat& format, std::size_t block_length,
                  std::size_t block_count);
    // Waits for a free block and makes it the one being filled.
    void TakeFreeBlock();
    // Hands the block being filled to the sink with `length` bytes.
    void QueueCurrentBlock(std::size_t length);
    void QueueSpdifBlock(const std::uint8_t* block);
    // On the sink's thread.
    void BlockDone(std::size_t block);

    platform::AudioSinkFactory sink_factory_;
    std::unique_ptr<platform::IAudioSink> sink_;

    std::size_t blklen = 0;
    std::vector<std::uint8_t> playbuf; // blklen × block count; empty while closed
    std::size_t curbuf = 0;
    std::size_t curbuflen = 0;

    // The state of each block. The writer waits on `ring_changed_` for a free block (the
    // free-block count is the state itself), closing waits for none to be queued.
    std::mutex ring_lock_;
    std::condition_variable ring_changed_;
    std::vector<TBlockState> hdr_table; // guarded by ring_lock_

    std::uint32_t Fsample_rate = 0;
    std::uint32_t OneSampleSize = 0;
    std::uint32_t fchannel_count = 0;
    std::uint64_t ReceivedBytes = 0;
    std::unique_ptr<TSpdifPacker> spdif_; // while open for pass-through
};

} // namespace pelvor
