/*
 * Paces blocks against a clock instead of a device. The base class's worker calls PlayBlock, which
 * waits until the moment the block would have ended. Deadlines count from the start of a run of
 * blocks, and a Reset or a stop ends the wait early.
 */
#include "platform/audio/paced_audio_sink.h"

#include <algorithm>

namespace pelvor::platform {

namespace {

std::chrono::nanoseconds FramesToTime(std::int64_t frames, std::uint32_t rate) {
    constexpr std::int64_t kSecond = 1'000'000'000;
    // Whole seconds apart, so that hours of frames do not overflow.
    return std::chrono::nanoseconds(frames / rate * kSecond + frames % rate * kSecond / rate);
}

} // namespace

TPacedAudioSink::TPacedAudioSink(const TAudioSinkFormat& format, BlockDone done,
                                 std::shared_ptr<IAudioClock> clock)
    : TThreadedAudioSink(format, std::move(done)), clock_(std::move(clock)) {
    // The worker calls PlayBlock, which reads clock_, so it may start only once that member is
    // set.
    StartWorker();
}

TPacedAudioSink::~TPacedAudioSink() {
    StopWorker();
}

std::int64_t TPacedAudioSink::PlayBlock(std::span<const std::uint8_t> bytes) {
    const std::int64_t frames = static_cast<std::int64_t>(bytes.size() / format_.FrameBytes());
    const std::chrono::nanoseconds now = clock_->Now();
    // A late block starts a new run at the current time; otherwise the blocks after a gap would
    // rush by to catch up.
    if (now > run_start_ + FramesToTime(run_frames_, format_.sample_rate)) {
        run_start_ = now;
        run_frames_ = 0;
    }
    const std::chrono::nanoseconds deadline =
        run_start_ + FramesToTime(run_frames_ + frames, format_.sample_rate);
    std::unique_lock lock(lock_);
    if (!clock_->WaitUntil(lock, wake_, deadline, [this] { return InterruptedLocked(); })) {
        // Broken off: how far the block got.
        const std::chrono::nanoseconds played = clock_->Now() - run_start_;
        // With 44100 frames in the run at 44100 Hz and 1.5 s gone by, the block got 0.5 s far,
        // which is 22050 frames.
        const std::int64_t into_block =
            (played - FramesToTime(run_frames_, format_.sample_rate)).count() *
            format_.sample_rate / 1'000'000'000;
        return std::clamp<std::int64_t>(into_block, 0, frames);
    }
    run_frames_ += frames;
    return frames;
}

} // namespace pelvor::platform
