/*
 * Passes frames to the encoding thread and packets back through two queues, both guarded by FLock
 * and signalled by FChanged. Run takes one input at a time, encodes it outside the lock, then
 * publishes its packets, the new count of inputs taken and the encoder's state in one locked step.
 * ReceivePacket decides from those counts whether to wait and which packets it may give out.
 */
#include "media/encoding/encoder_thread.h"

#include <algorithm>
#include <new>

namespace pelvor {

// FThread is declared last, so every member that Run uses is built before the thread starts.
TEncoderThread::TEncoderThread(std::unique_ptr<IEncoder> encoder, int lag)
    : FEncoder(std::move(encoder)), FLag(std::max(lag, 0)), FThread([this] { Run(); }) {}

TEncoderThread::~TEncoderThread() {
    {
        // Setting FStop under the lock keeps the wait in Run from missing it; inputs still queued
        // are then dropped unencoded.
        const std::lock_guard lock(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
}

EDecoderStatus TEncoderThread::SendFrame(const AVFrame* frame) {
    TAvFramePtr kept;
    if (frame) {
        kept.reset(av_frame_clone(frame));
        if (!kept) return DECSTAT_ERROR;
    }
    {
        const std::lock_guard lock(FLock);
        if (FFailed || FInputEnded || FEncoderEnded) return DECSTAT_ERROR;
        FInput.push_back(std::move(kept));
        ++FSent;
        FInputEnded = !frame;
    }
    FChanged.notify_all();
    return DECSTAT_READY;
}

EDecoderStatus TEncoderThread::ReceivePacket(AVPacket* packet) {
    std::unique_lock lock(FLock);
    // With a lag of 2 and 5 frames sent, due is 3: a packet of the fourth input stays queued even
    // if it is ready. With 1 sent, due is -1 and nothing is waited for.
    const std::int64_t due = FInputEnded ? FSent : FSent - FLag;
    FChanged.wait(lock, [&] { return FFailed || FEncoderEnded || FTaken >= due; });
    if (!FOutput.empty() && FOutput.front().taken <= due) {
        // The move overwrites its target without releasing it, so what the caller's packet held is
        // let go first.
        av_packet_unref(packet);
        av_packet_move_ref(packet, FOutput.front().packet.get());
        FOutput.pop_front();
        return DECSTAT_DATA;
    }
    if (FFailed) return DECSTAT_ERROR;
    return FInputEnded && FEncoderEnded ? DECSTAT_END : DECSTAT_READY;
}

void TEncoderThread::Run() {
    for (;;) {
        TAvFramePtr frame;
        {
            std::unique_lock lock(FLock);
            FChanged.wait(lock, [this] { return FStop || !FInput.empty(); });
            if (FStop) return;
            frame = std::move(FInput.front());
            FInput.pop_front();
        }
        bool ended = false;
        bool encoded = false;
        std::deque<TPacket> packets;
        try {
            encoded = Encode(frame.get(), packets, ended);
        } catch (const std::bad_alloc&) {
            encoded = false;
        }
        frame.reset(); // the encoder keeps its own reference to a frame it holds back
        {
            // The input counts as taken together with its packets and the encoder's state, so
            // that a caller who sees it taken also sees the end or a failure it brought.
            const std::lock_guard lock(FLock);
            ++FTaken;
            try {
                for (TPacket& packet : packets)
                    FOutput.push_back({FTaken, std::move(packet)});
            } catch (const std::bad_alloc&) {
                encoded = false;
            }
            FFailed = !encoded;
            FEncoderEnded = ended;
        }
        FChanged.notify_all();
        if (!encoded || ended) return;
    }
}

bool TEncoderThread::Encode(const AVFrame* frame, std::deque<TPacket>& packets, bool& ended) {
    EDecoderStatus sent = FEncoder->SendFrame(frame);
    // The encoder refused the frame, so the same one is offered again after draining; a second
    // refusal counts as a failure.
    if (sent == DECSTAT_DATA) { // output must be taken first
        if (!Drain(packets, ended)) return false;
        sent = FEncoder->SendFrame(frame);
    }
    return sent == DECSTAT_READY && Drain(packets, ended);
}

bool TEncoderThread::Drain(std::deque<TPacket>& packets, bool& ended) {
    for (;;) {
        TPacket packet;
        const EDecoderStatus status = FEncoder->ReceivePacket(packet.get());
        if (status != DECSTAT_DATA) {
            // Draining stops normally on READY, when more input is needed, or on END; only END
            // sets the flag that lets Run finish.
            ended = status == DECSTAT_END;
            return status != DECSTAT_ERROR;
        }
        packets.push_back(std::move(packet));
    }
}

} // namespace pelvor
