/*
 * Plays blocks on a worker thread: Submit queues them, Work takes them in order, hands each to the
 * derived class's PlayBlock and reports it through done_. One mutex guards the queue and the
 * flags, and one condition variable carries every wake-up between submitters, worker and Reset.
 */
#include "platform/audio/threaded_audio_sink.h"

namespace pelvor::platform {

TThreadedAudioSink::TThreadedAudioSink(const TAudioSinkFormat& format, BlockDone done)
    : format_(format), done_(std::move(done)) {}

void TThreadedAudioSink::StartWorker() {
    worker_ = std::thread([this] { Work(); });
}

void TThreadedAudioSink::StopWorker() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void TThreadedAudioSink::Submit(std::size_t block, std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard lock(lock_);
        queue_.push_back({block, bytes});
    }
    wake_.notify_all();
}

void TThreadedAudioSink::Reset() {
    std::deque<TQueued> dropped;
    {
        std::unique_lock lock(lock_);
        dropped.swap(queue_);
        interrupt_ = true;
        wake_.notify_all();
        // Once this returns the lock stays held, so the worker cannot start another block before
        // the buffer is dropped and the count is zero.
        wake_.wait(lock, [this] { return !playing_; });
        DropBuffered();
        played_frames_ = 0;
        interrupt_ = false;
    }
    // Dropped blocks are reported too, and outside the lock, so a callback may call Submit.
    for (const TQueued& entry : dropped)
        done_(entry.block);
}

std::optional<std::int64_t> TThreadedAudioSink::PlayedFrames() {
    return played_frames_.load();
}

void TThreadedAudioSink::Work() {
    std::unique_lock lock(lock_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping leaves blocks still in the queue unplayed and unreported.
        if (stopping_) return;
        const TQueued entry = queue_.front();
        queue_.pop_front();
        playing_ = true;
        // Released while playing, so that Submit can queue and Reset can interrupt.
        lock.unlock();
        played_frames_ += PlayBlock(entry.bytes);
        // Reported before the worker counts as idle, so that Reset returns only after every
        // block it interrupted was reported.
        done_(entry.block);
        lock.lock();
        playing_ = false;
        wake_.notify_all();
    }
}

} // namespace pelvor::platform
