// The times ffmpeg 5.1 gives the decoded frames of the one input stream it reads: its own
// corrections of each packet read (the file's start taken off, a wrapped or jumping clock
// mended, a time too far off the expected one dropped), the decode time it hands the decoder,
// and the time each frame leaves with, kept as ffmpeg keeps them (microseconds between
// packets, the stream's ticks on the packets). decode_answer.cpp drives it packet by packet.
#pragma once

#include <cstdint>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pelvor::test {

class FfmpegInputClock {
public:
    FfmpegInputClock(const AVFormatContext& file, const AVStream& stream, bool copy_ts);

    // A packet just read from the file, before it is decoded.
    void CorrectRead(AVPacket& packet);
    // A packet's (null: the end's) turn begins, before its first decoding step.
    void BeginPacket(const AVPacket* packet, const AVCodecContext& decoder);
    // Each decoding step of a turn begins.
    void BeginStep();

    // The decode time ffmpeg writes over a video packet before sending it (the end's too).
    std::int64_t VideoDecodeTime(bool at_end);
    // After a video step: the packet's or the frame rate's length moves the expected times.
    void EndVideoStep(const AVPacket* packet, bool repeating, bool got_frame,
                      std::int64_t frame_duration, const AVCodecContext& decoder);
    // A decoded picture's time in the stream's ticks (AV_NOPTS_VALUE where none is known).
    std::int64_t VideoFrameTime(const AVFrame& frame, bool at_end);
    // A decoded sound frame's time in samples at its rate; `packet` is the packet sent for it
    // (null for a later frame of the same packet).
    std::int64_t AudioFrameTime(const AVFrame& frame, const AVPacket* packet, int sample_rate);

private:
    bool Jumps() const; // the format's clock may jump (AVFMT_TS_DISCONT)
    void CorrectWrap(AVPacket& packet);
    void CorrectJump(AVPacket& packet);
    void Shift(AVPacket& packet, std::int64_t microseconds) const;

    const AVFormatContext& file_;
    const AVStream& stream_;
    const bool copy_ts_;
    std::int64_t ts_offset_ = 0; // microseconds added to every time read
    std::int64_t last_ts_ = AV_NOPTS_VALUE;
    bool wrap_correction_done_ = false;
    bool saw_first_ts_ = false;
    std::int64_t dts_ = AV_NOPTS_VALUE, next_dts_ = AV_NOPTS_VALUE; // microseconds
    std::int64_t pts_ = AV_NOPTS_VALUE, next_pts_ = AV_NOPTS_VALUE;
    std::deque<std::int64_t> end_decode_times_; // the decode times sent while draining
    std::int64_t previous_packet_pts_ = AV_NOPTS_VALUE;
    std::int64_t audio_rescale_last_ = AV_NOPTS_VALUE;
};

} // namespace pelvor::test
