/*
 * Rebuilds whole PES packets from the transport payloads of one PID and queues them as FFmpeg
 * packets. StartUnit must come first for each unit: it hands out or drops the previous one and
 * opens the header states. Feed then runs a state machine from start code through fixed and
 * optional header to payload, and any of these steps can be split across calls. A PES with a
 * stated length is queued once its last byte arrives; one with length 0 is queued by the next
 * StartUnit, by Flush or at the size limit.
 */
#include "media/demux/bluray/pes_assembler.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/byte_order.h"

// The packet padding size; unity builds got it from a neighbour's includes.
extern "C" {
#include <libavcodec/defs.h>
}

namespace pelvor {

namespace {

constexpr int kPesStartSize = 6;
constexpr int kPesFixedHeaderSize = 9;
// How far an unbounded buffer grows at a time. AppendPayload grows once per call, so one payload
// has to fit in this step, as a transport packet's payload does.
constexpr int kUnboundedGrowth = 0x3FFF0;

// Stream ids whose PES carries no optional header.
bool HasNoPesHeader(std::uint8_t id) {
    switch (id) {
    case 0xBC: // program stream map
    case 0xBF: // private stream 2
    case 0xF0: // ECM
    case 0xF1: // EMM
    case 0xF2: // DSM-CC
    case 0xF8: // H.222.1 type E
    case 0xFF: // program stream directory
        return true;
    default:
        return false;
    }
}

constexpr std::uint8_t kPaddingStreamId = 0xBE;

std::int64_t PesTimestamp(const std::uint8_t* p) {
    // The 33-bit time lies in pieces of 3, 15 and 15 bits, each followed by a marker bit that the
    // shifts drop. Bytes 21 00 05 BF 21 give 0, 2 << 15 = 65536 and 0x5F90 = 24464, together
    // 90000, which is one second.
    return (std::int64_t(p[0] >> 1) & 7) << 30 | std::int64_t(LoadBE16(p + 1) >> 1) << 15 |
           std::int64_t(LoadBE16(p + 3) >> 1);
}

std::int64_t MovedTime(std::int64_t time, std::int64_t offset) {
    // The "no time" value must pass through unchanged, since adding an offset would turn it into a
    // number that looks like a real time.
    return time == AV_NOPTS_VALUE ? time : time + offset;
}

} // namespace

void TReadyPackets::PopInto(AVPacket& packet) {
    // The queue must not be empty. The move leaves the queued packet blank, so popping it frees
    // only the shell and not the data.
    av_packet_move_ref(&packet, FPackets.front().get());
    FPackets.pop_front();
}

void TReadyPackets::Clear() {
    FPackets.clear();
}

void TPesAssembler::DropData() {
    av_buffer_unref(&FData);
    FDataIndex = 0;
    // Times go with the data they belong to. When an unbounded PES is handed out in pieces at the
    // size limit, only the first piece carries its times.
    FPts = FDts = AV_NOPTS_VALUE;
}

void TPesAssembler::Reset() {
    DropData();
    FState = EState::Skip;
    FHeaderIndex = FHeaderSize = FDataSize = 0;
    FUnbounded = false;
    FExtendedStreamId = -1;
}

int TPesAssembler::HandOut(TReadyPackets& ready) {
    TAvPacketPtr packet(av_packet_alloc());
    if (!packet) {
        DropData();
        return AVERROR(ENOMEM);
    }
    // FFmpeg's parsers and decoders may read past the end of the data, so the padding that
    // AppendPayload reserved is zeroed here, once the final size is known.
    std::memset(FData->data + FDataIndex, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    // Ownership of the buffer passes to the packet, and the null left behind keeps the DropData
    // below from releasing it.
    packet->buf = std::exchange(FData, nullptr);
    packet->data = packet->buf->data;
    packet->size = FDataIndex;
    // The AC-3 part goes to its own stream when there is one; everything else on the PID stays
    // with the main stream. DropData keeps the extended id, so later pieces of the same unit take
    // the same route.
    packet->stream_index = FExtendedStreamId == kTrueHdAc3ExtendedId && FSubstreamIndex >= 0
                               ? FSubstreamIndex
                               : FStreamIndex;
    packet->pts = MovedTime(FPts, FPtsOffset);
    packet->dts = MovedTime(FDts, FPtsOffset);
    packet->pos = FPacketPosition;
    ready.Push(std::move(packet));
    DropData();
    return 0;
}

int TPesAssembler::StartUnit(std::int64_t position, std::int64_t pts_offset, TReadyPackets& ready) {
    // The old unit is flushed before anything is reset, because HandOut still needs its position,
    // offset and extended id. The result is held back so that the new unit starts even when the
    // old one could not be delivered.
    const int result = Flush(ready);
    Reset();
    FState = EState::Header;
    FPacketPosition = position;
    FPtsOffset = pts_offset;
    return result;
}

int TPesAssembler::Flush(TReadyPackets& ready) {
    // A bounded PES is handed out the moment it is whole; what is left of one is cut short.
    if (FData && FUnbounded && FDataIndex > 0) return HandOut(ready);
    DropData();
    return 0;
}

std::size_t TPesAssembler::Gather(std::span<const std::uint8_t>& payload, int wanted) {
    // FHeaderIndex counts from the start of the PES through all header states, so `wanted` is a
    // total (6, then 9, then the full size) and not the bytes still to come.
    const std::size_t take = std::min(payload.size(), std::size_t(wanted - FHeaderIndex));
    std::memcpy(FHeader.data() + FHeaderIndex, payload.data(), take);
    FHeaderIndex += int(take);
    payload = payload.subspan(take);
    return take;
}

void TPesAssembler::ParsePesHeader() {
    const std::uint8_t* h = FHeader.data();
    const std::uint8_t flags = h[7];
    const int pts_dts = flags >> 6;
    int at = kPesFixedHeaderSize;
    // Bit 1 announces a PTS and both bits a DTS after it. With a PTS alone the DTS takes the same
    // value.
    if ((pts_dts & 2) && at + 5 <= FHeaderSize) {
        FPts = FDts = PesTimestamp(h + at);
        at += 5;
        if (pts_dts == 3 && at + 5 <= FHeaderSize) {
            FDts = PesTimestamp(h + at);
            at += 5;
        }
    }
    FExtendedStreamId = -1;
    if (!(flags & 1)) return;
    if (flags & 0x20) at += 6; // ESCR
    if (flags & 0x10) at += 3; // ES rate
    if (flags & 0x08) at += 1; // DSM trick mode
    if (flags & 0x04) at += 1; // additional copy info
    if (flags & 0x02) at += 2; // previous PES CRC
    if (at >= FHeaderSize) return;
    const std::uint8_t extension = h[at++];
    if (extension & 0x80) at += 16;                              // private data
    if ((extension & 0x40) && at < FHeaderSize) at += 1 + h[at]; // pack header field
    if (extension & 0x20) at += 2;                               // sequence counter
    if (extension & 0x10) at += 2;                               // P-STD buffer
    // With flags 0x81 and 8 bytes of optional header, the size is 17: the PTS fills 9 to 13, the
    // extension flags 0x01 are at 14, the field length 0x81 at 15 and the id 0x76 at 16.
    if ((extension & 0x01) && at + 1 < FHeaderSize && (h[at] & 0x7F) == 1)
        FExtendedStreamId = h[at + 1];
}

int TPesAssembler::AppendPayload(std::span<const std::uint8_t>& payload, TReadyPackets& ready) {
    std::size_t take = payload.size();
    if (FUnbounded) {
        // Capacity leaves out the padding, so the bytes HandOut zeroes always lie inside the
        // buffer.
        const int capacity = FData ? int(FData->size) - AV_INPUT_BUFFER_PADDING_SIZE : 0;
        if (FDataIndex + int(take) > capacity) {
            const int grown = capacity + kUnboundedGrowth + AV_INPUT_BUFFER_PADDING_SIZE;
            if (av_buffer_realloc(&FData, std::size_t(grown)) < 0) {
                DropData();
                return AVERROR(ENOMEM);
            }
        }
    } else {
        // The full size is known from the header, so one allocation serves the whole PES.
        if (!FData && !(FData = av_buffer_alloc(std::size_t(FDataSize - FDataIndex) +
                                                AV_INPUT_BUFFER_PADDING_SIZE)))
            return AVERROR(ENOMEM);
        take = std::min(take, std::size_t(FDataSize - FDataIndex));
    }
    std::memcpy(FData->data + FDataIndex, payload.data(), take);
    FDataIndex += int(take);
    payload = payload.subspan(take);
    if (!FUnbounded && FDataIndex == FDataSize) {
        FState = EState::Skip; // stuffing past the PES's end
        return HandOut(ready);
    }
    if (FUnbounded && FDataIndex >= kMaxUnboundedPes) {
        // No next unit in sight: hand the data out so that damage cannot grow it forever.
        return HandOut(ready);
    }
    return 0;
}

int TPesAssembler::Feed(std::span<const std::uint8_t> payload, TReadyPackets& ready) {
    while (!payload.empty()) {
        switch (FState) {
        case EState::Header: {
            Gather(payload, kPesStartSize);
            if (FHeaderIndex < kPesStartSize) return 0;
            const std::uint8_t* h = FHeader.data();
            if (h[0] != 0 || h[1] != 0 || h[2] != 1 || h[3] == kPaddingStreamId) {
                FState = EState::Skip;
                return 0;
            }
            FHeaderSize = kPesStartSize;
            FDataSize = LoadBE16(h + 4);
            FUnbounded = FDataSize == 0;
            FDataIndex = 0;
            FState = HasNoPesHeader(h[3]) ? EState::Payload : EState::PesHeader;
            break;
        }
        case EState::PesHeader:
            Gather(payload, kPesFixedHeaderSize);
            if (FHeaderIndex < kPesFixedHeaderSize) return 0;
            FHeaderSize = kPesFixedHeaderSize + FHeader[8];
            if (!FUnbounded) {
                // The stated length counts everything after the first 6 bytes, including 3 fixed
                // header bytes and the optional ones. A length of 2008 with 5 optional bytes
                // leaves 2000 bytes of payload.
                FDataSize -= FHeader[8] + 3;
                if (FDataSize <= 0) { // shorter than its own header: nothing to deliver
                    FState = EState::Skip;
                    return 0;
                }
            }
            FState = EState::PesHeaderFill;
            break;
        case EState::PesHeaderFill:
            Gather(payload, FHeaderSize);
            if (FHeaderIndex < FHeaderSize) return 0;
            FPts = FDts = AV_NOPTS_VALUE;
            ParsePesHeader();
            FState = EState::Payload;
            break;
        case EState::Payload:
            if (const int result = AppendPayload(payload, ready); result < 0) return result;
            break;
        // Bytes before the first StartUnit, after a bad start code or past a finished PES are
        // discarded until the next unit starts.
        case EState::Skip:
            return 0;
        }
    }
    return 0;
}

} // namespace pelvor
