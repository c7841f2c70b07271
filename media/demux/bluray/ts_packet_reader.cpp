/*
 * Pulls transport packets from the I/O until an assembler has finished a PES, then hands out one
 * finished packet per call. ReadPacket drives ReadTransportPacket, which jumps over skipped
 * ranges, finds a sync byte, looks the PID up in a table and feeds the payload to that PID's
 * assembler. The I/O position left by a call is kept in FLastPosition, and another position at the
 * next call counts as a seek.
 */
#include "media/demux/bluray/ts_packet_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

extern "C" {
#include <libavutil/log.h>
}

namespace pelvor {

namespace {

constexpr int kTsPidCount = 0x2000;
constexpr std::uint8_t kTsSyncByte = 0x47;
// How far damage is scanned for a sync byte before the bytes at hand are taken as one.
constexpr std::int64_t kTsResyncLimit = 0xCC00000;

// The top bit of the second byte is the transport error flag. A packet that carries it is scanned
// past like any other damage.
bool IsTsHeader(const std::uint8_t header[4]) {
    return header[0] == kTsSyncByte && !(header[1] & 0x80);
}

} // namespace

TTsPacketReader::TTsPacketReader(TTsPacketLayout layout, const std::vector<TTsStreamRoute>& routes,
                                 TPtsOffsetAt pts_offset_at)
    : FLayout(layout), FPtsOffsetAt(std::move(pts_offset_at)), FAssemblerOfPid(kTsPidCount, -1) {
    for (const TTsStreamRoute& route : routes) {
        if (route.pid < 0 || route.pid >= kTsPidCount || FAssemblerOfPid[route.pid] >= 0)
            continue; // the first stream of a PID takes it
        FAssemblerOfPid[route.pid] = std::int16_t(FAssemblers.size());
        FAssemblers.emplace_back(route.stream_index, route.substream_index);
    }
}

// FNextSkipped is left alone here; ReadPacket works it out again from the position after a seek.
void TTsPacketReader::Reset() {
    for (TPesAssembler& assembler : FAssemblers)
        assembler.Reset();
    FReady.Clear();
    FAtEnd = false;
}

bool TTsPacketReader::Resynchronise(AVIOContext& pb, std::uint8_t header[4]) {
    if (avio_read(&pb, header, 4) != 4) return false;
    std::int64_t scanned = 0;
    // The four bytes slide along one at a time, so a header is found at any offset. With 192-byte
    // packets a read that starts at a prefix ends with `scanned` at 4, which is 192 - 188 and goes
    // unlogged.
    for (; !IsTsHeader(header) && scanned < kTsResyncLimit; ++scanned) {
        const int next = avio_r8(&pb);
        // avio_r8 gives 0 at the end of input as it does for a zero byte; avio_feof tells the two
        // apart.
        if (avio_feof(&pb)) return false;
        std::memmove(header, header + 1, 3);
        header[3] = std::uint8_t(next);
    }
    // Reading after a seek starts at a packet's prefix; more than that is damage.
    if (scanned > FLayout.packet_size - kTsPacketBodySize)
        av_log(nullptr, AV_LOG_ERROR, "M2TS: %lld bytes without a sync byte passed over at %lld\n",
               static_cast<long long>(scanned),
               static_cast<long long>(avio_tell(&pb) - 4 - scanned));
    return true;
}

int TTsPacketReader::FlushAll() {
    for (TPesAssembler& assembler : FAssemblers)
        if (const int result = assembler.Flush(FReady); result < 0) return result;
    return 0;
}

int TTsPacketReader::SkipAhead(AVIOContext& pb) {
    const std::int64_t position = avio_tell(&pb);
    // Uses up at most one range per call and relies on the ranges being in position order.
    if (FNextSkipped >= FSkipped.size() || position < FSkipped[FNextSkipped].begin) return 0;
    const std::int64_t end = FSkipped[FNextSkipped++].end;
    if (position >= end) return 0;
    const int result = FlushAll();
    // What is left of a PES must not be joined to bytes from beyond the gap, so the assemblers are
    // reset even when the flush failed.
    for (TPesAssembler& assembler : FAssemblers)
        assembler.Reset();
    if (result < 0) return result;
    return avio_seek(&pb, end, SEEK_SET) == end ? 0 : AVERROR(EIO);
}

int TTsPacketReader::ReadTransportPacket(AVIOContext& pb) {
    if (const int result = SkipAhead(pb); result < 0) return result;
    std::uint8_t header[4];
    if (!Resynchronise(pb, header)) return AVERROR_EOF;
    const std::int64_t body_position = avio_tell(&pb);
    std::array<std::uint8_t, kTsPacketBodySize - 4> body;
    if (const int got = avio_read(&pb, body.data(), int(body.size())); got != int(body.size())) {
        if (got >= 0)
            av_log(nullptr, AV_LOG_ERROR,
                   "M2TS file cut: it ends inside the transport packet at %lld\n",
                   static_cast<long long>(body_position - 4));
        return AVERROR_EOF;
    }
    // For 192-byte packets this passes the next packet's prefix, for 204 this packet's check
    // bytes, so the next read begins at a sync byte.
    avio_skip(&pb, FLayout.packet_size - kTsPacketBodySize);

    // Thirteen bits, so the index stays inside the table: header bytes 47 50 11 give PID 0x1011.
    const int pid = (header[1] & 0x1F) << 8 | header[2];
    const int assembler_index = FAssemblerOfPid[pid];
    if (assembler_index < 0) return 0;
    std::span<const std::uint8_t> payload(body);
    // Adaptation field control: 1 is payload alone, 3 an adaptation field and then payload; the
    // other values carry no payload.
    switch ((header[3] >> 4) & 3) {
    case 1:
        break;
    case 3:
        // The body has 184 bytes, the first being the field's length. A length of 183 is the
        // largest that fits and leaves an empty payload.
        if (body[0] > kTsPacketBodySize - 5) return 0; // damaged adaptation field
        payload = payload.subspan(1 + body[0]);
        break;
    default:
        return 0;
    }
    TPesAssembler& assembler = FAssemblers[std::size_t(assembler_index)];
    // The payload unit start flag. The new unit is begun before Feed, so this payload counts
    // towards it and not the one before.
    if (header[1] & 0x40) {
        // The packet's start, its BDAV prefix included, is what the clip's maps count in.
        const std::int64_t position = body_position - 4 - (FLayout.packet_size == 192 ? 4 : 0);
        const std::int64_t offset = FPtsOffsetAt ? FPtsOffsetAt(position) : 0;
        if (const int result = assembler.StartUnit(position, offset, FReady); result < 0)
            return result;
    }
    return assembler.Feed(payload, FReady);
}

int TTsPacketReader::ReadPacket(AVIOContext& pb, AVPacket& packet) {
    // FLastPosition starts at -1, so the first call comes through here too. Reset also clears
    // FAtEnd, which lets reading go on after a seek back from the end.
    if (const std::int64_t position = avio_tell(&pb); position != FLastPosition) {
        Reset();
        // The first range that ends after the position, so a seek into the middle of a range still
        // jumps to its end.
        FNextSkipped = std::size_t(
            std::partition_point(FSkipped.begin(), FSkipped.end(),
                                 [&](const TTsByteRange& range) { return range.end <= position; }) -
            FSkipped.begin());
    }
    while (FReady.Empty() && !FAtEnd) {
        int result = ReadTransportPacket(pb);
        // The end of input is no error yet: the flush may still fill FReady, and FAtEnd keeps
        // later calls from reading or flushing again.
        if (result == AVERROR_EOF) {
            FAtEnd = true;
            result = FlushAll();
        }
        if (result < 0) return result;
    }
    FLastPosition = avio_tell(&pb);
    if (FReady.Empty()) return AVERROR_EOF;
    FReady.PopInto(packet);
    return 0;
}

} // namespace pelvor
