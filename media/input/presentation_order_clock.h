// Decoding times for the pictures of a container that stores presentation times alone
// (Matroska). FFmpeg's reader guesses them from the presentation times and the reorder
// delay its decoder told while the file was probed; a slide show with sound is probed
// before a picture decodes, so its first pictures get their presentation times as decoding
// times, later than those of the pictures after them, and no muxer takes them.
//
// Here each video stream's decoding times come from its presentation times alone: the
// stream's reorder delay (d pictures) is read from the order of its first pictures, and the
// n-th packet in decoding order decodes at the (n - d)-th smallest presentation time, the
// first d packets a picture apart before the first picture shown. Sources that store
// decoding times (MP4, transport and program streams) keep theirs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <queue>
#include <vector>

#include "media/av_records.h"
#include "media/codec_registry.h"

namespace pelvor {

class TDemuxSource;

// One video stream's decoding times.
class TPresentationOrderClock {
public:
    // `probed_delay`: the reorder delay in pictures FFmpeg's probe found, the least taken;
    // `picture_ticks`: a picture's length from the stream's average rate, where the first
    // packet tells none.
    TPresentationOrderClock(int probed_delay, std::int64_t picture_ticks);

    // Reads the delay and the first picture shown from the stream's next packets in
    // decoding order (as many as were read ahead): at the start and after a seek.
    void Start(const std::vector<const AVPacket*>& ahead);
    void Stop() { FStarted = false; }
    bool started() const { return FStarted; }
    // Gives the next packet in decoding order its decoding time. A packet without a
    // presentation time keeps what it has and counts for none.
    void Take(AVPacket& packet);

private:
    int FDelay;
    bool FStarted = false;
    std::int64_t FFirstShown = 0;
    std::int64_t FPictureTicks = 1;
    std::int64_t FTaken = 0; // packets taken since the start
    // Presentation times taken and not yet given out as a decoding time, earliest on top.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> FShownLater;
};

// A demux source's packets with the decoding times of TPresentationOrderClock, for the
// video streams of a container that stores presentation times alone; any other packet
// passes as read. A stream's clock starts with its first packet, once the stream's next
// pictures are read ahead (held here, and handed out in the order read).
class TPresentationTimedSource {
public:
    void Open(const AVFormatContext& context, TInputFormatRef format);
    // After a seek: the held packets are dropped and each clock starts again.
    void Restart();
    // As TDemuxSource::ReadPacket.
    int Read(TDemuxSource& source, TPacket& packet);

private:
    void StartClock(TDemuxSource& source, int index, TPresentationOrderClock& clock);

    std::map<int, TPresentationOrderClock> FClocks;
    std::deque<TPacket> FHeld;
};

} // namespace pelvor
