// A sink for tests: it keeps what it played in a tape that the test holds. A block plays at
// once on Submit, or, while the tape holds blocks back, only when the test releases it.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio_sink.h"

namespace pelvor::platform {

class TMemoryAudioTape {
public:
    // While set, submitted blocks wait for ReleaseBlocks; clearing it plays what is held.
    void HoldBlocks(bool hold);
    // Plays up to `count` held blocks, oldest first; answers how many it played.
    std::size_t ReleaseBlocks(std::size_t count);

    std::vector<std::uint8_t> Bytes() const;
    // Sizes of the blocks in the order they were submitted (played or not).
    std::vector<std::size_t> SubmittedBlockSizes() const;
    std::size_t HeldBlocks() const;
    // Every format a sink was opened with on this tape, oldest first.
    std::vector<TAudioSinkFormat> Formats() const;
    // Waits until `count` blocks were submitted in all.
    void WaitForSubmitted(std::size_t count) const;

private:
    friend class TMemoryAudioSink;
    struct THeld {
        std::size_t block;
        std::span<const std::uint8_t> bytes;
        IAudioSink::BlockDone done;
        std::int64_t frames;
    };

    mutable std::mutex lock_;
    mutable std::condition_variable submitted_changed_;
    bool hold_ = false;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> submitted_;
    std::deque<THeld> held_;
    std::vector<TAudioSinkFormat> formats_;
    std::int64_t played_frames_ = 0;
};

class TMemoryAudioSink : public IAudioSink {
public:
    TMemoryAudioSink(const TAudioSinkFormat& format, BlockDone done,
                     std::shared_ptr<TMemoryAudioTape> tape);
    ~TMemoryAudioSink() override;

    void Submit(std::size_t block, std::span<const std::uint8_t> bytes) override;
    void Reset() override;
    std::optional<std::int64_t> PlayedFrames() override;

private:
    const TAudioSinkFormat format_;
    BlockDone done_;
    std::shared_ptr<TMemoryAudioTape> tape_;
};

// A factory whose sinks all play onto `tape`.
AudioSinkFactory MemoryAudioSinkFactory(std::shared_ptr<TMemoryAudioTape> tape);

} // namespace pelvor::platform
