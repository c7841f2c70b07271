// An encoder on a thread of its own hands its packets back a fixed number of frames late,
// whatever the thread's pace, all of them at the end, and reports a failing encoder.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "media/encoding/encoder_thread.h"
#include "picture/core/av_owners.h"

namespace pelvor::test {
namespace encoder_thread_test {

// Gives every frame back as a packet with its pts, one frame late as an encoder with delayed
// frames does; refuses the frame whose pts is `fail_at`, and the end of input when
// `fail_at_end`.
class TDelayingEncoder : public IEncoder {
public:
    explicit TDelayingEncoder(std::int64_t fail_at = -1, bool fail_at_end = false)
        : Ffail_at(fail_at), Ffail_at_end(fail_at_end) {}
    EDecoderStatus SendFrame(const AVFrame* frame) override {
        if (!frame) {
            Fending = true;
            return Ffail_at_end ? DECSTAT_ERROR : DECSTAT_READY;
        }
        if (frame->pts == Ffail_at) return DECSTAT_ERROR;
        Fheld.push_back(frame->pts);
        return DECSTAT_READY;
    }
    EDecoderStatus ReceivePacket(AVPacket* packet) override {
        if (Fheld.size() <= (Fending ? 0u : 1u)) return Fending ? DECSTAT_END : DECSTAT_READY;
        if (av_new_packet(packet, 1) < 0) return DECSTAT_ERROR;
        packet->pts = Fheld.front();
        Fheld.pop_front();
        return DECSTAT_DATA;
    }
    int FrameSize() const override { return 0; }

private:
    std::int64_t Ffail_at;
    bool Ffail_at_end;
    std::deque<std::int64_t> Fheld;
    bool Fending = false;
};

TAvFramePtr GreyFrame(std::int64_t pts) {
    TAvFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_GRAY8;
    frame->width = frame->height = 16;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    frame->pts = pts;
    return frame;
}

// Takes the packets due; answers the status that ended the run.
EDecoderStatus TakePackets(TEncoderThread& encoder, std::vector<std::int64_t>& pts) {
    const TAvPacketPtr packet(av_packet_alloc());
    EDecoderStatus status;
    while ((status = encoder.ReceivePacket(packet.get())) == DECSTAT_DATA) {
        pts.push_back(packet->pts);
        av_packet_unref(packet.get());
    }
    return status;
}

TEST(EncoderThreadTest, PacketsComeAFixedNumberOfFramesLateThenAllAtTheEndThreads) {
    constexpr int kLag = 2;
    constexpr int kFrames = 8;
    TEncoderThread encoder(std::make_unique<TDelayingEncoder>(), kLag);
    std::vector<std::int64_t> pts;
    for (int n = 1; n <= kFrames; ++n) {
        ASSERT_EQ(encoder.SendFrame(GreyFrame(n - 1).get()), DECSTAT_READY);
        ASSERT_EQ(TakePackets(encoder, pts), DECSTAT_READY);
        // The encoder has taken n - kLag frames and gives each one frame late.
        EXPECT_EQ(pts.size(), std::size_t(std::max(0, n - kLag - 1))) << "after frame " << n;
    }
    ASSERT_EQ(encoder.SendFrame(nullptr), DECSTAT_READY);
    EXPECT_EQ(TakePackets(encoder, pts), DECSTAT_END);
    const std::vector<std::int64_t> expected{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(pts, expected);
    EXPECT_EQ(encoder.SendFrame(GreyFrame(kFrames).get()), DECSTAT_ERROR) << "after the end";
}

TEST(EncoderThreadTest, AFailingEncoderFailsTheStreamThreads) {
    TEncoderThread encoder(std::make_unique<TDelayingEncoder>(3), 1);
    std::vector<std::int64_t> pts;
    EDecoderStatus status = DECSTAT_READY;
    for (int n = 0; n < 8 && status != DECSTAT_ERROR; ++n) {
        status = encoder.SendFrame(GreyFrame(n).get());
        if (status != DECSTAT_ERROR) status = TakePackets(encoder, pts);
    }
    EXPECT_EQ(status, DECSTAT_ERROR);
    EXPECT_EQ(encoder.SendFrame(nullptr), DECSTAT_ERROR);
    EXPECT_EQ(TakePackets(encoder, pts), DECSTAT_ERROR);
    EXPECT_LE(pts.size(), 3u) << "nothing of the refused frame or after it";
}

// The end of input and what the encoder makes of it are seen together, however soon after
// the end the caller asks: a failing flush is never taken for a clean end. Many short runs,
// since the caller may ask while the thread is still busy with the end.
TEST(EncoderThreadTest, TheLastAnswerIsTheEncodersOwnThreads) {
    for (const bool fail_at_end : {false, true}) {
        SCOPED_TRACE(fail_at_end ? "failing flush" : "clean end");
        for (int run = 0; run < 200; ++run) {
            TEncoderThread encoder(std::make_unique<TDelayingEncoder>(-1, fail_at_end), 1);
            std::vector<std::int64_t> pts;
            ASSERT_EQ(encoder.SendFrame(GreyFrame(0).get()), DECSTAT_READY);
            ASSERT_EQ(encoder.SendFrame(nullptr), DECSTAT_READY);
            ASSERT_EQ(TakePackets(encoder, pts), fail_at_end ? DECSTAT_ERROR : DECSTAT_END)
                << "run " << run;
        }
    }
}

} // namespace encoder_thread_test
} // namespace pelvor::test
