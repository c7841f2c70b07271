#include "media/av_owners.h"
#include "media/encoding/packet_interleaver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byte_order.h"
#include "storage/zel_file_stream.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace packet_interleaver_test {

// Streams by letter: v video (1/25), a audio (1/1000), s subtitle (1/1000).
TAvFormatContextPtr MakeOutput(const std::string& kinds) {
    AVFormatContext* context = nullptr;
    avformat_alloc_output_context2(&context, nullptr, "matroska", nullptr);
    for (const char kind : kinds) {
        AVStream* st = avformat_new_stream(context, nullptr);
        st->codecpar->codec_type = kind == 'v'   ? AVMEDIA_TYPE_VIDEO
                                   : kind == 'a' ? AVMEDIA_TYPE_AUDIO
                                                 : AVMEDIA_TYPE_SUBTITLE;
        st->time_base = kind == 'v' ? ::AVRational{1, 25} : ::AVRational{1, 1000};
    }
    return TAvFormatContextPtr(context);
}

TPacket MakePacket(int stream, std::int64_t dts, std::int64_t duration, int size = 8,
                   std::uint8_t fill = 0x5A) {
    TPacket packet;
    packet.av_alloc(size, true);
    std::memset(packet->data, fill, std::size_t(size));
    packet->stream_index = stream;
    packet->dts = packet->pts = dts;
    packet->duration = duration;
    return packet;
}

// A released packet as "<stream><dts>", e.g. "a24".
std::string Label(const TPacket& packet, const std::string& kinds) {
    return kinds[std::size_t(packet->stream_index)] + std::to_string(packet->dts);
}

// One step: push a packet (stream, dts, duration), pin a stream (lock, dts = the time in
// seconds × 1000), or flush; then everything released, in order.
struct Step {
    enum Kind { Push, Pin, Flush } kind;
    int stream;
    std::int64_t dts;
    std::int64_t duration;
    std::vector<std::string> released;
};

struct OrderCase {
    const char* name;
    std::string kinds;
    std::vector<Step> steps;
};

const OrderCase kOrderCases[] = {
    {"video 0.04 s and audio 0.024 s packets",
     "va",
     {{Step::Push, 0, 0, 1, {}},
      {Step::Push, 0, 1, 1, {}},
      {Step::Push, 0, 2, 1, {}},
      {Step::Push, 1, 0, 24, {"v0", "a0"}},
      {Step::Push, 1, 24, 24, {"a24", "v1"}},
      // The video packet at 0.08 s waits for audio reaching 0.08 s.
      {Step::Push, 1, 48, 24, {"a48"}},
      {Step::Push, 1, 72, 24, {"a72", "v2"}}}},
    {"a stalled stream holds the others back until the flush",
     "va",
     {{Step::Push, 1, 0, 24, {}},
      {Step::Push, 0, 0, 1, {"v0", "a0"}},
      {Step::Push, 0, 1, 1, {}},
      {Step::Push, 0, 2, 1, {}},
      {Step::Push, 0, 3, 1, {}},
      {Step::Flush, 0, 0, 0, {"v1", "v2", "v3"}}}},
    {"sound stored seconds ahead of a picture that decodes before zero",
     "va",
     {{Step::Push, 1, 0, 24, {}},
      {Step::Push, 1, 24, 24, {}},
      {Step::Push, 1, 48, 24, {}},
      // The earliest decoding time reaches the muxer first, whichever stream has it.
      {Step::Push, 0, -2, 1, {"v-2"}},
      {Step::Push, 0, -1, 1, {"v-1", "a0"}},
      {Step::Push, 0, 0, 1, {"v0", "a24"}},
      {Step::Flush, 0, 0, 0, {"a48"}}}},
    {"a subtitle pin at 12.0 s",
     "vs",
     {{Step::Pin, 1, 12000, 0, {}},
      {Step::Push, 0, 299, 1, {"v299"}},
      {Step::Push, 0, 300, 1, {"v300"}},
      {Step::Push, 0, 301, 1, {}},
      {Step::Push, 0, 302, 1, {}},
      // A subtitle ending before the pin releases only itself.
      {Step::Push, 1, 11000, 500, {"s11000"}},
      {Step::Push, 1, 11500, 500, {"s11500", "v301", "v302"}},
      {Step::Push, 0, 303, 1, {"v303"}}}},
};

TEST(PacketInterleaverTest, ReleasesPacketsInTimeOrderOnceNoStreamCanDeliverEarlier) {
    for (const OrderCase& c : kOrderCases) {
        SCOPED_TRACE(c.name);
        const TAvFormatContextPtr output = MakeOutput(c.kinds);
        Tavpacket_interleaver interleaver(nullptr, Tavpacket_interleaver::kDefaultMemoryLimit);
        interleaver.register_streams(*output);
        std::uint8_t fill = 1;
        std::vector<std::uint8_t> pushed_fills, released_fills;
        for (const Step& step : c.steps) {
            if (step.kind == Step::Push) {
                pushed_fills.push_back(fill);
                ASSERT_TRUE(interleaver.push(
                    step.stream,
                    *MakePacket(step.stream, step.dts, step.duration, 8, fill++).get()));
            } else if (step.kind == Step::Pin) {
                interleaver.lock(step.stream, double(step.dts) / 1000.0);
            }
            std::vector<std::string> released;
            TPacket packet;
            while (interleaver.pop(packet, step.kind == Step::Flush) == EInterleaverPop::Packet) {
                released.push_back(Label(packet, c.kinds));
                released_fills.push_back(packet->data[0]);
            }
            EXPECT_EQ(released, step.released);
        }
        EXPECT_EQ(interleaver.count(), 0u);
        EXPECT_EQ(interleaver.cur_mem(), 0);
        // Nothing was lost or replaced: every pushed payload came out once.
        std::sort(released_fills.begin(), released_fills.end());
        EXPECT_EQ(released_fills, pushed_fills);
    }
}

// A minute of video (1/25) pushed and released as an encode does, with an audio stream that
// sends its first `audio_packets` packets of 0.024 s only; answers the most packets held at
// once.
std::size_t MostHeldBesideAudioThatStops(int audio_packets) {
    const TAvFormatContextPtr output = MakeOutput("va");
    Tavpacket_interleaver interleaver(nullptr, Tavpacket_interleaver::kDefaultMemoryLimit);
    interleaver.register_streams(*output);
    std::size_t most = 0;
    std::int64_t last_dts = -1;
    bool in_order = true;
    for (int i = 0; i < 60 * 25; ++i) {
        EXPECT_TRUE(interleaver.push(0, *MakePacket(0, i, 1, 1000).get()));
        if (i < audio_packets) {
            EXPECT_TRUE(interleaver.push(1, *MakePacket(1, i * 24, 24).get()));
        }
        most = std::max(most, interleaver.count());
        TPacket packet;
        while (interleaver.pop(packet, false) == EInterleaverPop::Packet)
            if (packet->stream_index == 0)
                in_order = in_order && std::exchange(last_dts, packet->dts) < packet->dts;
    }
    EXPECT_TRUE(in_order);
    TPacket packet;
    while (interleaver.pop(packet, true) == EInterleaverPop::Packet) {
    }
    EXPECT_EQ(interleaver.cur_mem(), 0);
    return most;
}

// A declared stream that never sends, or that ends, holds the others back only as long as a
// muxer waits, not to the end of the output.
TEST(PacketInterleaverTest, AStreamThatSendsNothingOrEndsHoldsOnlyTheWaitsWorth) {
    const auto wait_packets = std::size_t(Tavpacket_interleaver::kMaxWaitSeconds * 25);
    for (const int audio_packets : {0, 40}) {
        SCOPED_TRACE(audio_packets);
        const std::size_t most = MostHeldBesideAudioThatStops(audio_packets);
        EXPECT_LE(most, wait_packets + 2);
        EXPECT_GE(most, wait_packets - 2);
    }
}

// The other stream is waited for as long as it runs with the video, and one packet stamped far
// ahead ends no waiting.
TEST(PacketInterleaverTest, AFarStampDoesNotEndTheWaitForTheOtherStreams) {
    const TAvFormatContextPtr output = MakeOutput("va");
    Tavpacket_interleaver interleaver(nullptr, 0);
    interleaver.register_streams(*output);
    std::vector<std::string> released;
    // Stream and dts: the video's third packet is stamped an hour late.
    for (const auto& [stream, dts] : {std::pair{1, 0}, {0, 0}, {0, 90000}, {0, 2}}) {
        ASSERT_TRUE(interleaver.push(stream, *MakePacket(stream, dts, stream == 0 ? 1 : 24).get()));
        TPacket packet;
        while (interleaver.pop(packet, false) == EInterleaverPop::Packet)
            released.push_back(Label(packet, "va"));
    }
    // The audio has reached 0.024 s: only what lies before it has left.
    EXPECT_EQ(released, (std::vector<std::string>{"v0", "a0"}));
    interleaver.Clear();
}

TEST(PacketInterleaverTest, PacketsOfEqualTimeAndStreamAreBothKeptInArrivalOrder) {
    const TAvFormatContextPtr output = MakeOutput("va");
    Tavpacket_interleaver interleaver(nullptr, 0);
    interleaver.register_streams(*output);
    for (const std::uint8_t fill : {1, 2, 3})
        ASSERT_TRUE(interleaver.push(1, *MakePacket(1, 40, 0, 8, fill).get()));
    std::vector<int> fills;
    TPacket packet;
    while (interleaver.pop(packet, true) == EInterleaverPop::Packet)
        fills.push_back(packet->data[0]);
    EXPECT_EQ(fills, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(interleaver.cur_mem(), 0);
}

TEST(PacketInterleaverTest, RegistersVideoAndAudioStreamsAsHoldingBack) {
    const TAvFormatContextPtr output = MakeOutput("vaas");
    Tavpacket_interleaver interleaver(nullptr, 0);
    EXPECT_EQ(interleaver.register_streams(*output), 3);
    // Nothing leaves before a video or audio stream has sent or pinned a time.
    EXPECT_EQ(interleaver.lock(0, 5.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(interleaver.lock(0, 6.0), 5.0);
    EXPECT_TRUE(std::isnan(interleaver.lock(3, 1.0)));
    EXPECT_TRUE(std::isnan(interleaver.lock(4, 1.0)));
    // A stream without a slot is refused.
    EXPECT_FALSE(interleaver.push(4, *MakePacket(4, 0, 1).get()));
    EXPECT_FALSE(interleaver.push(-1, *MakePacket(0, 0, 1).get()));
    EXPECT_EQ(interleaver.count(), 0u);
}

TEST(PacketInterleaverTest, SpilledPacketComesBackIdenticalWithItsCodedFrameRecord) {
    test::ScratchFolder folder;
    auto cache = TZelFileStream::Create_to_write(folder.file("out.mkv.muxcache"));
    ASSERT_TRUE(cache->Opened());
    const TAvFormatContextPtr output = MakeOutput("va");
    Tavpacket_interleaver interleaver(cache.get(), 1000);
    interleaver.register_streams(*output);

    // A small packet stays in memory; the 2,000-byte one goes over the limit.
    ASSERT_TRUE(interleaver.push(1, *MakePacket(1, 0, 24, 100).get()));
    EXPECT_EQ(interleaver.cur_mem(), 100 + Tavpacket_interleaver::kMemoryEntryCost);
    TPacket big = MakePacket(0, 3, 1, 2000);
    for (int i = 0; i < 2000; ++i)
        big->data[i] = std::uint8_t(i * 7);
    big->pts = 5;
    big->pos = 123456;
    big->flags = AV_PKT_FLAG_KEY;
    TCodedFrameInfo frame;
    frame.picture_type = AV_PICTURE_TYPE_I;
    frame.coded_picture_number = 3;
    frame.display_picture_number = 4;
    frame.key_frame = true;
    frame.reference = 3;
    frame.repeat_pict = 1;
    frame.interlaced_frame = true;
    frame.top_field_first = true;
    ASSERT_TRUE(interleaver.push(0, *big.get(), &frame));
    EXPECT_EQ(interleaver.cur_mem(), 100 + Tavpacket_interleaver::kMemoryEntryCost +
                                         Tavpacket_interleaver::kSpilledEntryCost);
    EXPECT_EQ(cache->GetSize(), std::int64_t(kSpillHeaderSize + 2000 + kCodedFrameRecordSize));

    TPacket first, back;
    ASSERT_EQ(interleaver.pop(first, true), EInterleaverPop::Packet);
    EXPECT_EQ(first->stream_index, 1);
    ASSERT_EQ(interleaver.pop(back, true), EInterleaverPop::Packet);
    EXPECT_EQ(interleaver.cur_mem(), 0);
    ASSERT_EQ(back->size, 2000);
    EXPECT_EQ(std::memcmp(back->data, big->data, 2000), 0);
    EXPECT_EQ(back->stream_index, 0);
    EXPECT_EQ(back->pts, 5);
    EXPECT_EQ(back->dts, 3);
    EXPECT_EQ(back->pos, 123456);
    EXPECT_EQ(back->duration, 1);
    EXPECT_EQ(back->flags, AV_PKT_FLAG_KEY);

    const auto record = back.priv();
    ASSERT_EQ(record.size(), kCodedFrameRecordSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()), 4), "VFEX");
    double dts_seconds;
    const std::uint64_t bits = LoadLE64(record.data() + 8);
    std::memcpy(&dts_seconds, &bits, sizeof dts_seconds);
    EXPECT_DOUBLE_EQ(dts_seconds, 3.0 / 25);
    EXPECT_EQ(LoadLE32(record.data() + 16), std::uint32_t(AV_PICTURE_TYPE_I));
    EXPECT_EQ(LoadLE32(record.data() + 20), 3u);
    EXPECT_EQ(LoadLE32(record.data() + 24), 4u);
    const std::vector<std::uint8_t> flags(record.begin() + 28, record.begin() + 33);
    EXPECT_EQ(flags, (std::vector<std::uint8_t>{1, 3, 1, 1, 1}));
}

// A spill stream whose writes fail as on a full disk.
class FullDiskStream : public TStream {
public:
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void*, std::int32_t) override {
        errno = ENOSPC;
        return -1;
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
    void SetSize(std::int64_t) override {}
};

TEST(PacketInterleaverTest, FailedSpillWriteOrShortReadIsReportedNotLost) {
    const TAvFormatContextPtr output = MakeOutput("va");
    {
        FullDiskStream full;
        Tavpacket_interleaver interleaver(&full, 10);
        interleaver.register_streams(*output);
        EXPECT_FALSE(interleaver.push(0, *MakePacket(0, 0, 1, 100).get()));
        EXPECT_EQ(interleaver.spill_errno(), ENOSPC);
        EXPECT_EQ(interleaver.count(), 0u);
        EXPECT_EQ(interleaver.cur_mem(), 0);
    }
    test::ScratchFolder folder;
    auto cache = TZelFileStream::Create_to_write(folder.file("cut.muxcache"));
    Tavpacket_interleaver interleaver(cache.get(), 10);
    interleaver.register_streams(*output);
    ASSERT_TRUE(interleaver.push(0, *MakePacket(0, 0, 1, 100).get()));
    cache->SetSize(kSpillHeaderSize + 50); // the spill file lost its tail
    TPacket packet;
    EXPECT_EQ(interleaver.pop(packet, true), EInterleaverPop::Failed);
    EXPECT_EQ(interleaver.count(), 0u);
    EXPECT_EQ(interleaver.cur_mem(), 0);
}

} // namespace packet_interleaver_test
} // namespace pelvor
