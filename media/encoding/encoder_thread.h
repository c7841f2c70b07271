// Runs an encoder on a thread of its own, so that encoding one picture overlaps with decoding
// and preparing the next ones on the caller's thread.
//
// The packets come back a fixed number of frames late, never as the thread happens to be
// ahead: after the caller has sent frame n, ReceivePacket waits for the encoder to have
// taken frame n - lag and hands out exactly what it gave up to then. The caller thus sees
// the same packets at the same points of its work on every run, and whatever it does with
// them (the interleaving of an output) stays reproducible. After the end of input every
// packet comes, then END.
//
// SendFrame and ReceivePacket are called from one thread; the encoder itself is used only
// from the encoding thread once this object owns it, except for Context(), whose settings
// are fixed once the encoder is open.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "media/av_records.h"
#include "media/codec_seam.h"
#include "picture/core/av_owners.h"

namespace pelvor {

class TEncoderThread final : public IEncoder {
public:
    // Frames the packets come behind by; the thread takes no more than that many frames
    // ahead of the caller.
    static constexpr int kDefaultLag = 2;

    explicit TEncoderThread(std::unique_ptr<IEncoder> encoder, int lag = kDefaultLag);
    ~TEncoderThread() override;
    TEncoderThread(const TEncoderThread&) = delete;
    TEncoderThread& operator=(const TEncoderThread&) = delete;

    // READY when taken (a reference or copy of the frame is kept), ERROR once the encoder
    // failed or after the end of input.
    EDecoderStatus SendFrame(const AVFrame* frame) override;
    // DATA, READY while the packets due are out, END after the last one, ERROR once the
    // encoder failed.
    EDecoderStatus ReceivePacket(AVPacket* packet) override;
    int FrameSize() const override { return FEncoder->FrameSize(); }
    const AVCodecContext* Context() const override { return FEncoder->Context(); }

private:
    // A packet and the number of inputs the encoder had taken when it gave it.
    struct TOutput {
        std::int64_t taken = 0;
        TPacket packet;
    };

    void Run();
    // Hands one input (null: the end) to the encoder and collects what it gives; false when
    // the encoder failed.
    bool Encode(const AVFrame* frame, std::deque<TPacket>& packets, bool& ended);
    bool Drain(std::deque<TPacket>& packets, bool& ended);

    std::unique_ptr<IEncoder> FEncoder;
    const std::int64_t FLag;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TAvFramePtr> FInput; // null frame: the end of input
    std::deque<TOutput> FOutput;
    std::int64_t FSent = 0;  // inputs the caller handed in, the end counting as one
    std::int64_t FTaken = 0; // inputs the encoder has taken and given packets for
    bool FInputEnded = false;
    bool FEncoderEnded = false;
    bool FFailed = false;
    bool FStop = false;
    std::thread FThread;
};

} // namespace pelvor
