/*
 * Stands in for an audio device by appending submitted blocks to a tape in memory that the sink
 * shares with its user. Submit records a block at once, or queues it while the tape is holding;
 * ReleaseBlocks then records queued blocks oldest first, and Reset drops them unrecorded. Both
 * report the blocks they take from the queue. The tape's lock guards the shared state, and
 * completion callbacks run only after it is let go.
 */
#include "platform/audio/memory_audio_sink.h"

#include <cstdint>

namespace pelvor::platform {

void TMemoryAudioTape::HoldBlocks(bool hold) {
    {
        std::lock_guard lock(lock_);
        hold_ = hold;
    }
    // ReleaseBlocks takes the lock itself, so the call waits until the scope above has ended.
    // SIZE_MAX stands for everything held.
    if (!hold) ReleaseBlocks(SIZE_MAX);
}

std::size_t TMemoryAudioTape::ReleaseBlocks(std::size_t count) {
    std::deque<THeld> released;
    {
        std::lock_guard lock(lock_);
        // Stops at whichever limit comes first: asked for 5 with 3 held, it releases and returns
        // 3.
        while (released.size() < count && !held_.empty()) {
            THeld& oldest = held_.front();
            bytes_.insert(bytes_.end(), oldest.bytes.begin(), oldest.bytes.end());
            played_frames_ += oldest.frames;
            released.push_back(std::move(oldest));
            held_.pop_front();
        }
    }
    // Outside the lock: the writer that is told may submit the next block at once.
    for (const THeld& entry : released)
        entry.done(entry.block);
    return released.size();
}

std::vector<std::uint8_t> TMemoryAudioTape::Bytes() const {
    std::lock_guard lock(lock_);
    return bytes_;
}

std::vector<std::size_t> TMemoryAudioTape::SubmittedBlockSizes() const {
    std::lock_guard lock(lock_);
    return submitted_;
}

std::size_t TMemoryAudioTape::HeldBlocks() const {
    std::lock_guard lock(lock_);
    return held_.size();
}

std::vector<TAudioSinkFormat> TMemoryAudioTape::Formats() const {
    std::lock_guard lock(lock_);
    return formats_;
}

void TMemoryAudioTape::WaitForSubmitted(std::size_t count) const {
    std::unique_lock lock(lock_);
    // Held blocks count as submitted, and a count already reached returns without waiting.
    submitted_changed_.wait(lock, [&] { return submitted_.size() >= count; });
}

TMemoryAudioSink::TMemoryAudioSink(const TAudioSinkFormat& format, BlockDone done,
                                   std::shared_ptr<TMemoryAudioTape> tape)
    : format_(format), done_(std::move(done)), tape_(std::move(tape)) {
    std::lock_guard lock(tape_->lock_);
    tape_->formats_.push_back(format);
    // The position restarts for each new sink, while bytes and block sizes from earlier sinks stay
    // on the tape.
    tape_->played_frames_ = 0;
}

TMemoryAudioSink::~TMemoryAudioSink() {
    std::lock_guard lock(tape_->lock_);
    // Blocks still held are dropped without being reported, so a later release cannot run the
    // callbacks of a sink that is gone.
    tape_->held_.clear();
}

void TMemoryAudioSink::Submit(std::size_t block, std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard lock(tape_->lock_);
        tape_->submitted_.push_back(bytes.size());
        tape_->submitted_changed_.notify_all();
        if (tape_->hold_) {
            tape_->held_.push_back(
                {block, bytes, done_,
                 static_cast<std::int64_t>(bytes.size() / format_.FrameBytes())});
            return;
        }
        tape_->bytes_.insert(tape_->bytes_.end(), bytes.begin(), bytes.end());
        // With 16-bit stereo a frame is 4 bytes, so a block of 4096 bytes adds 1024 frames.
        // FrameBytes must not be zero here.
        tape_->played_frames_ += static_cast<std::int64_t>(bytes.size() / format_.FrameBytes());
    }
    done_(block);
}

void TMemoryAudioSink::Reset() {
    std::deque<TMemoryAudioTape::THeld> dropped;
    {
        std::lock_guard lock(tape_->lock_);
        // Swapping under the lock means a block goes either to this reset or to a concurrent
        // release, so it is reported once.
        dropped.swap(tape_->held_);
        tape_->played_frames_ = 0;
    }
    for (const auto& entry : dropped)
        done_(entry.block);
}

std::optional<std::int64_t> TMemoryAudioSink::PlayedFrames() {
    std::lock_guard lock(tape_->lock_);
    return tape_->played_frames_;
}

AudioSinkFactory MemoryAudioSinkFactory(std::shared_ptr<TMemoryAudioTape> tape) {
    return [tape](const TAudioSinkFormat& format, IAudioSink::BlockDone done) {
        return std::make_unique<TMemoryAudioSink>(format, std::move(done), tape);
    };
}

} // namespace pelvor::platform
