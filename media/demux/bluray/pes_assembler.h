// Reassembles the PES packets of one PID into FFmpeg packets.
#pragma once

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <utility>

#include "picture/core/av_owners.h"

namespace pelvor {

// The extended stream id of the AC-3 part that travels beside TrueHD on one PID.
inline constexpr int kTrueHdAc3ExtendedId = 0x76;
// An unbounded PES (length 0) is handed out at this size even when no next unit starts.
inline constexpr int kMaxUnboundedPes = 16 << 20;

// Owns the packets made and not yet read.
class TReadyPackets {
public:
    TReadyPackets() = default;
    TReadyPackets(const TReadyPackets&) = delete;
    TReadyPackets& operator=(const TReadyPackets&) = delete;

    void Push(TAvPacketPtr packet) { FPackets.push_back(std::move(packet)); }
    bool Empty() const { return FPackets.empty(); }
    // Moves the oldest packet into `packet`.
    void PopInto(AVPacket& packet);
    void Clear();

private:
    std::deque<TAvPacketPtr> FPackets;
};

class TPesAssembler {
public:
    TPesAssembler(int stream_index, int substream_index)
        : FStreamIndex(stream_index), FSubstreamIndex(substream_index) {}
    TPesAssembler(const TPesAssembler&) = delete;
    TPesAssembler& operator=(const TPesAssembler&) = delete;
    ~TPesAssembler() { Reset(); }

    // A payload unit starts at the transport packet at `position`: the pending PES is handed
    // out when it is whole (or unbounded with data) and dropped otherwise. `pts_offset` moves
    // the new PES's times onto the title timeline.
    int StartUnit(std::int64_t position, std::int64_t pts_offset, TReadyPackets& ready);
    // One transport packet's payload. 0, or AVERROR(ENOMEM).
    int Feed(std::span<const std::uint8_t> payload, TReadyPackets& ready);
    // Hands out an unbounded PES with data; called at the end of input.
    int Flush(TReadyPackets& ready);
    void Reset();

private:
    enum class EState { Header, PesHeader, PesHeaderFill, Payload, Skip };

    std::size_t Gather(std::span<const std::uint8_t>& payload, int wanted);
    void ParsePesHeader();
    int AppendPayload(std::span<const std::uint8_t>& payload, TReadyPackets& ready);
    int HandOut(TReadyPackets& ready);
    void DropData();

    int FStreamIndex;
    int FSubstreamIndex; // -1: no AC-3 companion
    EState FState = EState::Skip;
    bool FUnbounded = false;
    int FHeaderSize = 0;
    int FHeaderIndex = 0;
    int FDataSize = 0;
    int FDataIndex = 0;
    int FExtendedStreamId = -1;
    std::int64_t FPacketPosition = -1;
    std::int64_t FPtsOffset = 0;
    std::int64_t FPts = AV_NOPTS_VALUE;
    std::int64_t FDts = AV_NOPTS_VALUE;
    AVBufferRef* FData = nullptr;
    std::array<std::uint8_t, 9 + 255> FHeader{};
};

} // namespace pelvor
