// The device-free sink: plays nothing, but takes each block only as fast as a sound card
// would, so that writers, positions and waits behave as with a device.
#pragma once

#include <memory>

#include "platform/audio/audio_clock.h"
#include "platform/audio/threaded_audio_sink.h"

namespace pelvor::platform {

class TPacedAudioSink : public TThreadedAudioSink {
public:
    TPacedAudioSink(const TAudioSinkFormat& format, BlockDone done,
                    std::shared_ptr<IAudioClock> clock);
    ~TPacedAudioSink() override;

private:
    std::int64_t PlayBlock(std::span<const std::uint8_t> bytes) override;

    std::shared_ptr<IAudioClock> clock_;
    // The pace is kept from the start of an unbroken run of blocks, so that rounding never
    // adds up; a run breaks when the writer fell behind.
    std::chrono::nanoseconds run_start_{0};
    std::int64_t run_frames_ = 0;
};

} // namespace pelvor::platform
