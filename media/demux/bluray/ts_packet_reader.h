// Reads transport packets from the demuxer's I/O, routes them by PID to one PES assembler
// per stream and delivers whole PES packets with their times on the title timeline.
#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "media/demux/bluray/pes_assembler.h"
#include "media/demux/bluray/ts_packet_layout.h"

namespace pelvor {

struct TTsStreamRoute {
    int pid = 0;
    int stream_index = 0;
    int substream_index = -1; // the AC-3 companion of a TrueHD stream on the same PID
};

struct TTsByteRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// The amount added to the times of a PES that starts at a byte position.
using TPtsOffsetAt = std::function<std::int64_t(std::int64_t position)>;

class TTsPacketReader {
public:
    TTsPacketReader(TTsPacketLayout layout, const std::vector<TTsStreamRoute>& routes,
                    TPtsOffsetAt pts_offset_at);

    // The next whole PES as a packet: 0, AVERROR_EOF at the end of input (after the last
    // unbounded PES was handed out), or AVERROR(ENOMEM). A read from another position than
    // where the last one ended (a seek) first drops every partly assembled PES.
    int ReadPacket(AVIOContext& pb, AVPacket& packet);
    // Drops every partly assembled PES and the packets not yet read.
    void Reset();
    // Byte ranges reading jumps over, in position order; PES begun before a jump are
    // handed out or dropped as at the end of input.
    void SetSkippedRanges(std::vector<TTsByteRange> ranges) { FSkipped = std::move(ranges); }

private:
    // Reads the next 4-byte header at a sync byte; false at the end of input.
    bool Resynchronise(AVIOContext& pb, std::uint8_t header[4]);
    int ReadTransportPacket(AVIOContext& pb);
    // Jumps over a skipped range that reading has reached: 0 or an FFmpeg error.
    int SkipAhead(AVIOContext& pb);
    int FlushAll();

    TTsPacketLayout FLayout;
    TPtsOffsetAt FPtsOffsetAt;
    std::deque<TPesAssembler> FAssemblers;
    std::vector<std::int16_t> FAssemblerOfPid; // -1: no stream
    TReadyPackets FReady;
    std::vector<TTsByteRange> FSkipped;
    std::size_t FNextSkipped = 0;
    std::int64_t FLastPosition = -1;
    bool FAtEnd = false;
};

} // namespace pelvor
