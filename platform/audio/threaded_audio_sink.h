// The part shared by the sinks that play on a thread of their own (ALSA and the paced
// device): the queue of submitted blocks, the worker that plays them one after another and
// reports each done, and a Reset that interrupts the block playing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/audio/audio_sink.h"

namespace pelvor::platform {

class TThreadedAudioSink : public IAudioSink {
public:
    void Submit(std::size_t block, std::span<const std::uint8_t> bytes) override;
    void Reset() override;
    std::optional<std::int64_t> PlayedFrames() override;

protected:
    TThreadedAudioSink(const TAudioSinkFormat& format, BlockDone done);
    // Derived destructors call this first, so the worker is gone before their members are.
    void StopWorker();
    // Starts the worker; the derived constructor's last step.
    void StartWorker();

    // Plays whole frames on the worker thread; answers the frames played, fewer when it was
    // interrupted.
    virtual std::int64_t PlayBlock(std::span<const std::uint8_t> bytes) = 0;
    // Called by Reset with the worker idle: the device drops what it buffers.
    virtual void DropBuffered() {}

    // True once Reset or StopWorker wants the block playing to end. The Locked form is for
    // callers holding `lock_` (a wait's predicate).
    bool InterruptedLocked() const { return interrupt_ || stopping_; }
    bool Interrupted() {
        std::lock_guard lock(lock_);
        return InterruptedLocked();
    }

    const TAudioSinkFormat format_;
    // Guards the queue and the flags; the paced sink also waits on `wake_` while it plays.
    std::mutex lock_;
    std::condition_variable wake_;

private:
    struct TQueued {
        std::size_t block;
        std::span<const std::uint8_t> bytes;
    };

    void Work();

    BlockDone done_;
    std::deque<TQueued> queue_;
    bool playing_ = false;
    bool interrupt_ = false;
    bool stopping_ = false;
    std::atomic<std::int64_t> played_frames_{0};
    std::thread worker_;
};

} // namespace pelvor::platform
