// The transport packet reader on streams built here byte by byte: packet-size probing, PID
// routing, PES reassembly and its damage cases, and the reset after a seek.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include "media/demux/bluray/ts_packet_layout.h"
#include "media/demux/bluray/ts_packet_reader.h"
#include "picture/core/av_owners.h"
#include "tests/media/ffmpeg_log_pieces.h"
#include "tests/media/ts_test_writer.h"

namespace pelvor {
namespace ts_packet_reader_test {

using test::Bytes;
using test::MakePes;
using test::PesSpec;
using test::TsWriter;

constexpr int kVideoPid = 0x1011;
constexpr int kAudioPid = 0x1100;
constexpr int kOtherPid = 0x1200;

// Steps of 7 run through 256 different values before repeating, so lost or repeated bytes show in
// a comparison, and different seeds tell payloads apart. The payloads can also contain the sync
// value 0x47: with seed 1 it stands at index 10, since 10 * 7 + 1 = 71.
Bytes Pattern(std::size_t size, int seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(i * 7 + std::size_t(seed));
    return bytes;
}

// A seekable AVIOContext over bytes in memory.
class MemoryAvio {
public:
    explicit MemoryAvio(Bytes bytes) : FBytes(std::move(bytes)) {
        constexpr int kSize = 4096;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kSize));
        FContext = avio_alloc_context(buffer, kSize, 0, this, Read, nullptr, Seek);
    }
    ~MemoryAvio() {
        // avio_context_free does not free the I/O buffer, so that goes first. It is freed through
        // the context's field because FFmpeg may have replaced the buffer allocated in the
        // constructor.
        if (FContext) av_freep(&FContext->buffer);
        avio_context_free(&FContext);
    }
    // A copy would free the same context a second time, and its callbacks would still work on the
    // first object's bytes and position.
    MemoryAvio(const MemoryAvio&) = delete;
    MemoryAvio& operator=(const MemoryAvio&) = delete;
    AVIOContext& pb() { return *FContext; }

private:
    static int Read(void* opaque, std::uint8_t* buffer, int size) {
        auto& self = *static_cast<MemoryAvio*>(opaque);
        const std::size_t left = self.FBytes.size() - std::size_t(self.FPosition);
        const int count = int(std::min<std::size_t>(left, std::size_t(size)));
        // FFmpeg expects AVERROR_EOF from a read callback at the end, not a count of 0.
        if (count == 0) return AVERROR_EOF;
        std::memcpy(buffer, self.FBytes.data() + self.FPosition, std::size_t(count));
        self.FPosition += count;
        return count;
    }
    // Answers a size query without moving, and otherwise takes absolute offsets alone. An offset
    // equal to the size is accepted and makes the next Read report the end; a refused one leaves
    // FPosition as it was.
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto& self = *static_cast<MemoryAvio*>(opaque);
        if (whence == AVSEEK_SIZE) return std::int64_t(self.FBytes.size());
        if (whence != SEEK_SET || offset < 0 || offset > std::int64_t(self.FBytes.size()))
            return -1;
        return self.FPosition = offset;
    }

    Bytes FBytes;
    // Where the next Read starts. The context reads ahead into its buffer, so this can lie beyond
    // what the packet reader has consumed.
    std::int64_t FPosition = 0;
    AVIOContext* FContext = nullptr;
};

struct ReadPacket {
    int stream = -1;
    Bytes data;
    std::int64_t pts = AV_NOPTS_VALUE;
    std::int64_t dts = AV_NOPTS_VALUE;
    std::int64_t pos = -1;
};

// Stops at the first nonzero result, so the end of input and an error look the same to the caller.
// The limit ends the loop even if the reader kept handing out packets, so that the test fails
// instead of hanging.
std::vector<ReadPacket> ReadAll(TTsPacketReader& reader, AVIOContext& pb, int limit = 1000) {
    std::vector<ReadPacket> packets;
    const TAvPacketPtr packet(av_packet_alloc());
    while (limit-- > 0 && reader.ReadPacket(pb, *packet) == 0) {
        // The bytes are copied because av_packet_unref lets go of the packet's data before the
        // next read.
        packets.push_back({packet->stream_index, Bytes(packet->data, packet->data + packet->size),
                           packet->pts, packet->dts, packet->pos});
        av_packet_unref(packet.get());
    }
    return packets;
}

// kOtherPid has no route here, so a PES on it must yield no packet.
const std::vector<TTsStreamRoute> kRoutes = {{kVideoPid, 0}, {kAudioPid, 1}};

TEST(TsPacketLayoutTest, FindsTheSizeThatStandsOut) {
    struct Case {
        const char* name;
        int packet_size;
        std::size_t probed;
        std::optional<TTsPacketLayout> expected;
    };
    // 1021 bytes are enough for a result and 1020 are not, so these two rows fix the boundary to
    // one byte. A packet_size of 0 leaves the block all zeros, without a sync byte.
    const Case cases[] = {
        {"188", 188, 1024, TTsPacketLayout{188, 0}},
        {"192 with prefix", 192, 1024, TTsPacketLayout{192, 4}},
        {"204 with check bytes", 204, 1024, TTsPacketLayout{204, 0}},
        {"shortest block", 188, 1021, TTsPacketLayout{188, 0}},
        {"too short", 188, 1020, std::nullopt},
        {"no packets", 0, 1024, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block(c.probed, 0);
        if (c.packet_size) {
            TsWriter writer({c.packet_size, 0});
            // Whole packets are written until they cover the block, which is then cut to length:
            // six of 188 bytes give 1128, and the block ends inside the sixth. The repeated
            // payload also puts a 0x47 at byte 14 of each 188-byte packet (4 header bytes plus
            // index 10), at the same stride as the true sync.
            while (writer.bytes().size() < c.probed)
                writer.AddPacket(kVideoPid, false, Pattern(184, 1));
            block.assign(writer.bytes().begin(), writer.bytes().begin() + long(c.probed));
        }
        const auto layout = ProbeTsPacketLayout(block);
        ASSERT_EQ(layout.has_value(), c.expected.has_value());
        if (!layout) continue;
        EXPECT_EQ(layout->packet_size, c.expected->packet_size);
        EXPECT_EQ(layout->sync_offset, c.expected->sync_offset);
    }
}

TEST(TsPacketLayoutTest, ShortBlockSaysWhy) {
    const test::ReceivedPieces log;
    // A block made of sync bytes alone cannot be refused for lacking them; the logged text then
    // ties the refusal to the length.
    EXPECT_FALSE(ProbeTsPacketLayout(Bytes(600, 0x47)));
    const auto pieces = test::ReceivedPieces::Pieces();
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](const std::string& piece) {
        return piece.find("DHS Demux: cannot probe packet size, need at least 1024 bytes to "
                          "probe") != std::string::npos;
    }));
}

TEST(TsPacketReaderTest, ReassemblesEveryLayoutAcrossDamage) {
    struct Case {
        const char* name;
        int packet_size;
        Bytes garbage;    // between transport packets
        const char* said; // what the log says of each stretch of garbage
    };
    // In the last row the garbage itself starts with 0x47. After a 192-byte packet the next sync
    // is due at index 4, where the garbage has 0x00; the true one lies at 5 + 4 = 9, and the log
    // must still count 5 bytes.
    const Case cases[] = {
        {"188", 188, {}, nullptr},
        {"192", 192, {}, nullptr},
        {"204", 204, {}, nullptr},
        {"188 with garbage", 188, Bytes(37, 0x00), "37 bytes without a sync byte passed over"},
        {"192 with a false sync",
         192,
         {0x47, 0x80, 0x00, 0x10, 0x00},
         "5 bytes without a sync byte passed over"},
    };
    const Bytes video1 = Pattern(500, 1), video2 = Pattern(300, 2), audio = Pattern(250, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsWriter writer({c.packet_size, 0});
        writer.AddPes(kVideoPid, MakePes({0xE0, video1, 9000, 6000, false}));
        writer.AddRaw(c.garbage);
        writer.AddPes(kOtherPid, MakePes({0xC0, Pattern(100, 9), 1}));
        writer.AddPes(kAudioPid, MakePes({0xC0, audio, 9100}));
        writer.AddRaw(c.garbage);
        writer.AddPes(kVideoPid, MakePes({0xE0, video2, 12000, AV_NOPTS_VALUE, false}));
        MemoryAvio io(writer.bytes());
        // The callback's result is added to the times: 9100 must come out as 10100 and 6000 as
        // 7000.
        TTsPacketReader reader({c.packet_size, c.packet_size == 192 ? 4 : 0}, kRoutes,
                               [](std::int64_t) { return 1000; });
        const test::ReceivedPieces log;
        const auto packets = ReadAll(reader, io.pb());
        const auto pieces = test::ReceivedPieces::Pieces();
        EXPECT_EQ(pieces.size(), c.said ? 2u : 0u); // the garbage lies in two places
        for (const std::string& piece : pieces)
            EXPECT_NE(piece.find(c.said), std::string::npos) << piece;
        ASSERT_EQ(packets.size(), 3u);
        // The audio PES is bounded, so it is complete at its own last byte and overtakes the video
        // PES that started before it.
        EXPECT_EQ(packets[0].stream, 1);
        EXPECT_EQ(packets[0].data, audio);
        EXPECT_EQ(packets[0].pts, 10100);
        // The audio PES was written without a dts, so its pts is expected in both fields.
        EXPECT_EQ(packets[0].dts, 10100);
        // The first video PES, unbounded, ends where the next one starts.
        EXPECT_EQ(packets[1].stream, 0);
        EXPECT_EQ(packets[1].data, video1);
        EXPECT_EQ(packets[1].pts, 10000);
        EXPECT_EQ(packets[1].dts, 7000);
        // The position is that of the transport packet the PES starts in; with 192-byte packets
        // that includes the prefix, hence 0 and not 4.
        EXPECT_EQ(packets[1].pos, 0);
        // The last one is handed out at the end of input.
        EXPECT_EQ(packets[2].data, video2);
        EXPECT_EQ(packets[2].pts, 13000);
    }
}

TEST(TsPacketReaderTest, RoutesAndDropsPesByContent) {
    struct Case {
        const char* name;
        std::vector<Bytes> pes; // on the audio PID, one unit each
        std::vector<int> streams;
        std::vector<Bytes> payloads;
    };
    const Bytes a = Pattern(200, 4), b = Pattern(90, 5);
    // MakePes writes the length 8 here, 14 bytes less the first 6, so the high byte is already 0
    // and changing the low one is enough.
    Bytes too_short = MakePes({0xC0, {}, 9000});
    too_short[5] = 2; // length 2 against a header of 3 + 5 bytes
    too_short.insert(too_short.end(), 50, 0xAA);
    // Where a row drops a unit, a good PES follows it, which shows that reading goes on with the
    // next unit.
    const Case cases[] = {
        {"TrueHD and its AC-3",
         {MakePes({0xFD, a, 100, AV_NOPTS_VALUE, true, 0x72}),
          MakePes({0xFD, b, 200, AV_NOPTS_VALUE, true, 0x76})},
         {1, 2},
         {a, b}},
        {"shorter than its header", {too_short, MakePes({0xC0, b, 300})}, {1}, {b}},
        {"padding and a bad start code",
         {MakePes({0xBE, a}), Bytes{0, 0, 2, 0xC0, 0, 10}, MakePes({0xC0, b, 300})},
         {1},
         {b}},
        {"private stream 2 has no optional header",
         {Bytes{0, 0, 1, 0xBF, 0, 3, 7, 8, 9}},
         {1},
         {Bytes{7, 8, 9}}},
        {"empty unbounded video",
         {MakePes({0xE0, {}, 1, AV_NOPTS_VALUE, false}), MakePes({0xC0, b, 300})},
         {1},
         {b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsWriter writer({188, 0});
        for (const Bytes& pes : c.pes)
            writer.AddPes(kAudioPid, pes);
        MemoryAvio io(writer.bytes());
        // Both routes name the same PID. Extended id 0x76 goes to stream 2 of the first route and
        // the other units to its stream 1; stream 5 must not appear, so the first route for a PID
        // is the one that counts.
        TTsPacketReader reader({188, 0}, {{kAudioPid, 1, 2}, {kAudioPid, 5}}, nullptr);
        const auto packets = ReadAll(reader, io.pb());
        ASSERT_EQ(packets.size(), c.streams.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i].stream, c.streams[i]);
            EXPECT_EQ(packets[i].data, c.payloads[i]);
        }
    }
}

TEST(TsPacketReaderTest, SeekDropsPartlyAssembledPes) {
    TsWriter writer({192, 4});
    const Bytes first = Pattern(600, 6), second = Pattern(400, 7);
    writer.AddPes(kAudioPid, MakePes({0xC0, first, 100}));
    // The first PES takes 600 + 14 = 614 bytes, which fill four transport packets, so this is 768.
    // The second takes three packets.
    const std::int64_t second_start = std::int64_t(writer.bytes().size());
    writer.AddPes(kAudioPid, MakePes({0xC0, second, 200}));
    MemoryAvio io(writer.bytes());
    TTsPacketReader reader({192, 4}, kRoutes, nullptr);
    const TAvPacketPtr packet(av_packet_alloc());
    ASSERT_EQ(reader.ReadPacket(io.pb(), *packet), 0);
    av_packet_unref(packet.get());
    // Into the middle of the second PES: its tail alone must not come out as a packet.
    ASSERT_EQ(avio_seek(&io.pb(), second_start + 192, SEEK_SET), second_start + 192);
    // The seek was made on the context alone, with no call to tell the reader. Two packets without
    // a unit start remain, so it runs to the end, and the next seek must work from that state too.
    EXPECT_EQ(reader.ReadPacket(io.pb(), *packet), AVERROR_EOF);
    // Back to the start: both come out whole.
    ASSERT_EQ(avio_seek(&io.pb(), 0, SEEK_SET), 0);
    const auto packets = ReadAll(reader, io.pb());
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].data, first);
    EXPECT_EQ(packets[1].data, second);
    EXPECT_EQ(packets[1].pos, second_start);
}

TEST(TsPacketReaderTest, UnboundedPesWithoutEndIsCutAtTheBound) {
    TsWriter writer({188, 0});
    const Bytes chunk = Pattern(184, 8);
    writer.AddPes(kVideoPid, MakePes({0xE0, Pattern(100, 1), 5, AV_NOPTS_VALUE, false}));
    // The division drops less than one packet and 2 are added, so the data passes the bound by
    // more than 184 bytes. A cut that comes almost one packet late still leaves bytes for a second
    // packet.
    const int continuation = kMaxUnboundedPes / 184 + 2;
    for (int i = 0; i < continuation; ++i)
        writer.AddPacket(kVideoPid, false, chunk);
    MemoryAvio io(writer.bytes());
    TTsPacketReader reader({188, 0}, kRoutes, nullptr);
    const auto packets = ReadAll(reader, io.pb());
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_GE(packets[0].data.size(), std::size_t(kMaxUnboundedPes));
    // The cut falls between transport packets, so the first packet may pass the bound, but by less
    // than one full payload.
    EXPECT_LT(packets[0].data.size(), std::size_t(kMaxUnboundedPes) + 184);
    EXPECT_EQ(packets[0].pts, 5);
    // The rest has no PES header of its own and so no time; the sum below shows that the cut loses
    // no byte.
    EXPECT_EQ(packets[1].pts, AV_NOPTS_VALUE);
    EXPECT_EQ(packets[0].data.size() + packets[1].data.size(),
              100 + std::size_t(continuation) * 184);
}

} // namespace ts_packet_reader_test
} // namespace pelvor
