// The RealMedia demuxer against ffprobe on files ffmpeg made, and
// against FFmpeg's own demuxer on files a small writer here makes for what no encoder makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/byte_order.h"
#include "media/av_owners.h"
#include "media/codec_registry.h"
#include "media/demux/real/real_file.h"
#include "media/demux_source.h"
#include "media/input/cluster_decoding.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/ffmpeg_log_pieces.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/rm_fixtures.h"
#include "tests/media/rm_writer.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace rm_demuxer_test {

namespace fs = std::filesystem;
using test::RmBytes;
using test::RmPacket;
using test::RmStream;

RmBytes Pattern(std::size_t size, std::uint8_t seed) {
    RmBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(seed + i * 7 + (i >> 8));
    return bytes;
}

// Where the first chunk named `tag` (four letters) starts in `bytes`.
std::size_t ChunkAt(const RmBytes& bytes, std::string_view tag) {
    return std::size_t(std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) -
                       bytes.begin());
}

TEST(RmDemuxer, DecodedFramesMatchFfmpeg) {
    const auto files = test::MadeRmFixtures().all();
    constexpr AVMediaType kTypes[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO};
    // Ours first: the encoder ffmpeg writes each stream's frames with is the one ours need.
    // ffmpeg then decodes every file's video and audio in one run, to output streams
    // 2 * file and 2 * file + 1.
    std::vector<std::vector<std::string>> ours;
    std::string inputs, outputs;
    for (std::size_t i = 0; i < std::size(files); ++i) {
        inputs += "-i " + test::Quote(files[i]) + " ";
        for (const AVMediaType type : kTypes) {
            const bool video = type == AVMEDIA_TYPE_VIDEO;
            std::string raw_encoder;
            std::vector<std::string>& hashes = ours.emplace_back();
            test::DecodeFirst(files[i], type, [&](const AVFrame& frame) {
                hashes.push_back(test::Md5(test::FrameBytes(frame, type)));
                raw_encoder = test::RawEncoderFor(frame, type);
            });
            outputs += "-map " + std::to_string(i) + (video ? ":v:0" : ":a:0") +
                       " -c:" + std::to_string(ours.size() - 1) + " " + raw_encoder + " ";
        }
    }
    const auto peers = test::PeerHashesByStream(inputs + outputs + "-fps_mode passthrough");
    for (std::size_t stream = 0; stream < ours.size(); ++stream) {
        SCOPED_TRACE(files[stream / 2].filename().string() + (stream % 2 ? " audio" : " video"));
        ASSERT_FALSE(ours[stream].empty());
        const auto peer = peers.find(int(stream));
        ASSERT_NE(peer, peers.end());
        EXPECT_EQ(ours[stream], peer->second);
    }
}

// Per stream, every payload byte in reading order.
std::map<int, RmBytes> StreamBytes(TDemuxSource& source) {
    std::map<int, RmBytes> bytes;
    TPacket packet;
    while (source.ReadPacket(packet) == 0)
        bytes[packet->stream_index].insert(bytes[packet->stream_index].end(), packet->data,
                                           packet->data + packet->size);
    return bytes;
}

// The same payload bytes per stream as FFmpeg's own demuxer gives on the file (which cuts
// audio super-blocks into blocks: the bytes are compared, not the packets).
void ExpectSamePayloads(const fs::path& file) {
    const auto ours = test::OpenDemuxed(file);
    ASSERT_TRUE(ours);
    ASSERT_EQ(ours->format().name(), "Real");
    TDemuxOpenRequest request;
    request.file_name = file.string();
    request.format_name = "rm";
    std::unique_ptr<TDemuxSource> peer;
    ASSERT_EQ(TDemuxSource::Open(std::move(request), peer), 0);
    const auto peer_bytes = StreamBytes(*peer);
    EXPECT_FALSE(peer_bytes.empty());
    EXPECT_TRUE(StreamBytes(*ours) == peer_bytes);
}

struct InterleavedCase {
    const char* name;
    test::RmAudioHeader header;
    int packet_size; // payload bytes of each packet
};

TEST(RmDemuxer, InterleavedAudioMatchesFFmpeg) {
    const RmBytes extradata(16, 0x11);
    const InterleavedCase cases[] = {
        // One 9600-byte super-block per 16 packets.
        {"cook genr", {"genr", "cook", 600, 16, 600, 150, 44100, 2, extradata}, 600},
        {"atrac3 Int4", {"Int4", "atrc", 100, 4, 200, 100, 44100, 2, extradata}, 200},
        // Flavour 0: 29-byte frames, 48 to a super-block, nibble blocks of 29.
        {"sipr", {"sipr", "sipr", 29, 48, 29, 0, 8000, 1, extradata}, 29},
        {"28.8 Int4", {"Int4", "28_8", 38, 4, 76, 0, 8000, 1, {}}, 76},
    };
    test::ScratchFolder scratch;
    for (const InterleavedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RmPacket> packets;
        for (int i = 0; i < 2 * c.header.sub_packet_h; ++i)
            packets.push_back({1, std::uint32_t(i * 20), i % c.header.sub_packet_h == 0,
                               Pattern(std::size_t(c.packet_size), std::uint8_t(i))});
        const fs::path file = scratch.file("interleaved.rm");
        test::WriteFileBytes(
            file, test::WriteRm({{1, "audio/x-pn-realaudio", test::RealAudioCodecData(c.header)}},
                                packets, false));
        ExpectSamePayloads(file);
        const auto source = test::OpenDemuxed(file);
        ASSERT_TRUE(source);
        const auto read = test::ReadAllDemuxed(*source);
        ASSERT_EQ(read.at(0).size(), 2u);
        EXPECT_EQ(read.at(0)[0].size, c.header.sub_packet_h * c.header.frame_size);
    }
}

TEST(RmDemuxer, PacketsAndStreamsMatchThePeers) {
    for (const fs::path& file : test::MadeRmFixtures().all()) {
        SCOPED_TRACE(file.filename().string());
        const auto source = test::OpenDemuxed(file);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->format().name(), "Real");
        std::istringstream tags(test::PeerOutput(
            "ffprobe -v error -of csv=p=0 -show_entries stream=codec_name,codec_tag " +
            test::Quote(file)));
        std::string line;
        for (const AVStream* st : source->streams()) {
            ASSERT_TRUE(std::getline(tags, line));
            char tag[16];
            std::snprintf(tag, sizeof tag, "0x%04x", st->codecpar->codec_tag);
            EXPECT_EQ(line, std::string(avcodec_get_name(st->codecpar->codec_id)) + "," + tag);
        }
        test::ExpectSamePackets(test::ReadAllDemuxed(*source), test::PeerPackets(file));
    }
}

// A slice header number in its 14-bit form.
void PutNumber(RmBytes& out, int value) {
    out.push_back(std::uint8_t(0x40 | (value >> 8)));
    out.push_back(std::uint8_t(value));
}

// A slice: header byte (kind in the top two bits), sequence, frame size, offset or slice
// length, picture number, then the bytes.
RmBytes Slice(int kind, int sequence, int frame_size, int second, const RmBytes& bytes) {
    RmBytes out{std::uint8_t(kind << 6 | 1)};
    if (kind != 3) out.push_back(std::uint8_t(sequence));
    PutNumber(out, frame_size);
    PutNumber(out, second);
    out.push_back(0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

template <typename T> std::vector<T> Cat(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The sizes of every packet read, in reading order.
std::vector<int> PacketSizes(TDemuxSource& source) {
    std::vector<int> sizes;
    TPacket packet;
    while (source.ReadPacket(packet) == 0)
        sizes.push_back(packet->size);
    return sizes;
}

const RmStream kRv40Stream{1, "video/x-pn-realvideo", test::RealVideoCodecData("RV40", 176, 144)};

TEST(RmDemuxer, RealVideoSlicesMatchFFmpeg) {
    const RmBytes a = Pattern(300, 0), b = Pattern(250, 0), c = Pattern(80, 0), d = Pattern(90, 0);
    const std::vector<RmPacket> packets = {
        // Three slices, the last completing the frame.
        {1, 0, true, Slice(0, 1, 300, 0, {a.begin(), a.begin() + 100})},
        {1, 0, true, Slice(0, 2, 300, 100, {a.begin() + 100, a.begin() + 200})},
        {1, 0, true, Slice(0, 3, 300, 200, {a.begin() + 200, a.end()})},
        // A slice, then the last slice placed by its length.
        {1, 40, false, Slice(0, 1, 250, 0, {b.begin(), b.begin() + 150})},
        {1, 40, false, Slice(2, 2, 250, 100, {b.begin() + 150, b.end()})},
        // Two whole frames in one packet.
        {1, 80, false, Cat(Slice(3, 0, 80, 0, c), Slice(3, 0, 90, 0, d))},
    };
    test::ScratchFolder scratch;
    const fs::path file = scratch.file("rv40.rm");
    test::WriteFileBytes(file, test::WriteRm({kRv40Stream}, packets, false));
    ExpectSamePayloads(file);
    const auto source = test::OpenDemuxed(file);
    ASSERT_TRUE(source);
    const auto read = test::ReadAllDemuxed(*source);
    ASSERT_EQ(read.at(0).size(), 4u);
    // One count byte and 8 bytes a slice ahead of each frame.
    const int sizes[] = {1 + 24 + 300, 1 + 16 + 250, 1 + 8 + 80, 1 + 8 + 90};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(read.at(0)[i].size, sizes[i]) << i;
}

TEST(RmDemuxer, DamagedFramesAreDroppedAndWholeFramesKept) {
    const RmBytes a = Pattern(200, 0), b = Pattern(120, 0);
    const struct {
        const char* name;
        std::vector<RmPacket> packets;
        std::vector<int> sizes; // of the frames delivered
    } cases[] = {
        // A frame whose first slice is lost is dropped; the next is whole.
        {"lost first slice",
         {{1, 0, true, Slice(0, 2, 200, 100, {a.begin() + 100, a.end()})},
          {1, 40, true, Slice(0, 1, 120, 0, b)}},
         {1 + 8 + 120}},
        // A frame size changing mid-frame drops the pending frame.
        {"size changes",
         {{1, 0, true, Slice(0, 1, 200, 0, {a.begin(), a.begin() + 100})},
          {1, 0, true, Slice(0, 2, 300, 100, {a.begin() + 100, a.end()})},
          {1, 40, true, Slice(0, 1, 120, 0, b)}},
         {1 + 8 + 120}},
        // A whole frame (kind 01): picture number, then the frame.
        {"whole frame", {{1, 0, true, Cat(RmBytes{0x40, 0x00}, b)}}, {1 + 8 + 120}},
        // An offset beyond the frame places nothing.
        {"offset beyond the frame",
         {{1, 0, true, Slice(0, 1, 120, 500, b)}, {1, 40, true, Slice(0, 1, 120, 0, b)}},
         {1 + 8 + 120}},
    };
    test::ScratchFolder scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch.file("video.rm");
        test::WriteFileBytes(file, test::WriteRm({kRv40Stream}, c.packets, false));
        const auto source = test::OpenDemuxed(file);
        ASSERT_TRUE(source);
        auto read = test::ReadAllDemuxed(*source);
        std::vector<int> sizes;
        for (const auto& packet : read[0])
            sizes.push_back(packet.size);
        EXPECT_EQ(sizes, c.sizes);
    }
}

// A RealAudio 14.4 stream of 20-byte packets 20 ms apart, every fourth a keyframe.
struct IndexedFile {
    test::ScratchFolder scratch;
    fs::path file = scratch.file("indexed.rm");
    std::vector<RmPacket> packets;
    RmBytes bytes;

    explicit IndexedFile(bool indexed = true) {
        for (int i = 0; i < 16; ++i)
            packets.push_back({1, std::uint32_t(i * 20), i % 4 == 0, Pattern(20, std::uint8_t(i))});
        test::RmAudioHeader header{"Int0", "14_4", 20, 1, 20, 20, 8000, 1, {}};
        bytes = test::WriteRm({{1, "audio/x-pn-realaudio", test::RealAudioCodecData(header)}},
                              packets, indexed);
        test::WriteFileBytes(file, bytes);
    }
    // Where packet `n` starts: the packets follow the "DATA" chunk's 18 bytes.
    std::size_t PacketAt(int n) const {
        std::size_t at = ChunkAt(bytes, "DATA") + 18;
        for (int i = 0; i < n; ++i)
            at += 12 + packets[std::size_t(i)].payload.size();
        return at;
    }
    void Rewrite() { test::WriteFileBytes(file, bytes); }
};

// The first payload byte of each packet read: the packet's number in the file.
std::vector<int> PacketNumbers(TDemuxSource& source) {
    std::vector<int> numbers;
    TPacket packet;
    while (source.ReadPacket(packet) == 0)
        numbers.push_back(packet->data[0]);
    return numbers;
}

std::vector<int> Range(int first, int end) {
    std::vector<int> numbers;
    for (int i = first; i < end; ++i)
        numbers.push_back(i);
    return numbers;
}

// A damaged packet header costs that packet only: reading resumes at the next header of a
// known stream that leads on to another.
TEST(RmDemuxer, DamageResumesAtTheNextPacketHeader) {
    const struct {
        int damaged;
        std::vector<int> expected;
    } cases[] = {
        {5, Cat(Range(0, 5), Range(6, 16))},
        {4, Cat(Range(0, 4), Range(5, 16))},
        {13, Cat(Range(0, 13), Range(14, 16))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        IndexedFile f;
        f.bytes[f.PacketAt(c.damaged) + 1] = 2; // version 2
        f.Rewrite();
        const test::ReceivedPieces log;
        const auto source = test::OpenDemuxed(f.file);
        ASSERT_TRUE(source);
        EXPECT_EQ(PacketNumbers(*source), c.expected);
        const auto pieces = log.Pieces();
        auto logged = [&pieces](const std::string& text) {
            return std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
                return piece.find(text) != std::string::npos;
            });
        };
        EXPECT_TRUE(logged("Corrupted RMVB file at position " +
                           std::to_string(f.PacketAt(c.damaged)) + "\n"));
        EXPECT_TRUE(logged("Playback recovered at position " +
                           std::to_string(f.PacketAt(c.damaged + 1)) + " ("));
    }
}

TEST(RmDemuxer, IndexChunksEndTheData) {
    const struct {
        const char* name;
        bool indexed;
        bool unannounced; // the header names no index
    } cases[] = {
        {"index", true, false},
        // "INDX" met while reading: the data ends there.
        {"index not announced", true, true},
        {"no index", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedFile f(c.indexed);
        if (c.unannounced) {
            StoreBE32(&f.bytes[56], 0); // the header's index offset
            f.Rewrite();
        }
        const auto source = test::OpenDemuxed(f.file);
        ASSERT_TRUE(source);
        EXPECT_EQ(PacketNumbers(*source), Range(0, 16));
    }
}

TEST(RmDemuxer, IndexThatPointsBackEndsTheIndex) {
    IndexedFile f;
    const std::size_t indx = ChunkAt(f.bytes, "INDX");
    for (const std::uint32_t next : {std::uint32_t(indx), std::uint32_t(indx + 4), 20u}) {
        SCOPED_TRACE(next);
        StoreBE32(&f.bytes[indx + 16], next);
        f.Rewrite();
        const auto source = test::OpenDemuxed(f.file);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->Seek(0, 100, AVSEEK_FLAG_BACKWARD), 0);
        EXPECT_EQ(PacketNumbers(*source), Range(4, 16));
    }
}

TEST(RmDemuxer, SeeksLandOnIndexedKeyframes) {
    const struct {
        std::int64_t time; // milliseconds
        int flags;
        int result;
        int first; // the packet read first after the seek
    } cases[] = {
        {0, 0, 0, 0},
        {100, AVSEEK_FLAG_BACKWARD, 0, 4},
        {100, 0, 0, 8},
        {160, AVSEEK_FLAG_BACKWARD, 0, 8},
        {160, AVSEEK_FLAG_ANY, 0, 8},
        {10000, AVSEEK_FLAG_BACKWARD, 0, 12},
        {10000, 0, -1, 0},
    };
    IndexedFile f;
    for (const bool any_stream : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.time) + " flags " + std::to_string(c.flags));
            const auto source = test::OpenDemuxed(f.file);
            ASSERT_TRUE(source);
            const int result = any_stream ? source->Seek(-1, c.time * 1000, c.flags)
                                          : source->Seek(0, c.time, c.flags);
            EXPECT_EQ(result < 0 ? -1 : 0, c.result);
            const std::vector<int> read = PacketNumbers(*source);
            ASSERT_FALSE(read.empty());
            EXPECT_EQ(read.front(), c.first);
        }
    }
}

struct RepairCase {
    AVCodecID codec;
    int type;
    int picture_time;
    std::int64_t packet_time;
    std::int64_t base, next, last; // the stream's state before
    std::int64_t expected;
    std::int64_t expected_next;
    bool key;
};

TEST(RmDemuxer, RealVideoTimestampsAreRepaired) {
    const RepairCase cases[] = {
        // The 13-bit time widened around the packet time: up across a wrap...
        {AV_CODEC_ID_RV40, 2, 10, 8190, 0, -1, 0, 8202, 8202, false},
        // ... and down across one (a B-picture keeps its time).
        {AV_CODEC_ID_RV40, 3, 8190, 8200, 0, -1, 0, 8190, -1, false},
        {AV_CODEC_ID_RV30, 3, 8190, 8200, 0, -1, 0, 8190, -1, false},
        // An I-picture sets the base and exchanges its time with the one held back.
        {AV_CODEC_ID_RV40, 0, 5, 1005, 0, 900, 0, 900, 1005, true},
        {AV_CODEC_ID_RV30, 1, 5, 1005, 0, -1, 0, 1005, 1005, true},
        // A P-picture relative to the base.
        {AV_CODEC_ID_RV40, 2, 100, 1100, 1000, 1050, 0, 1050, 1100, false},
        // Never below the last time handed out.
        {AV_CODEC_ID_RV40, 3, 50, 50, 0, -1, 60, 68, -1, false},
        // Other codecs keep the packet's time and key flag.
        {AV_CODEC_ID_RV20, 2, 10, 8190, 0, -1, 0, 8190, -1, true},
    };
    const TAvFormatContextPtr context(avformat_alloc_context());
    ASSERT_TRUE(context);
    AVStream* st = avformat_new_stream(context.get(), nullptr);
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(std::string(avcodec_get_name(c.codec)) + " type " + std::to_string(c.type) +
                     " time " + std::to_string(c.picture_time));
        st->codecpar->codec_id = c.codec;
        TRealStream stream;
        stream.st = st;
        stream.pts_base = c.base;
        stream.pts_next = c.next;
        stream.pts_last = c.last;
        // One slice: the count byte, the slice entry, then the picture header.
        TRealStorage frame;
        ASSERT_TRUE(frame.Start(9 + 4));
        frame.slices = {0};
        frame.filled = frame.size;
        frame.pts = c.packet_time;
        frame.keyframe = true;
        const std::uint32_t header =
            c.codec == AV_CODEC_ID_RV30
                ? std::uint32_t(c.type) << 27 | std::uint32_t(c.picture_time) << 7
                : std::uint32_t(c.type) << 29 | std::uint32_t(c.picture_time) << 6;
        StoreBE32(frame.data() + 9, header);
        RepairRealVideoTimestamp(stream, frame);
        EXPECT_EQ(frame.pts, c.expected);
        EXPECT_EQ(stream.pts_next, c.expected_next);
        EXPECT_EQ(frame.keyframe, c.key);
    }
}

TEST(RmDemuxer, SiprReorderSwapsNibbleBlocks) {
    // Block size 1: nibble 0 swaps with nibble 63, nibble 1 with 22; 2 and 44...
    RmBytes data(48);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i);
    RmBytes reordered = data;
    ReorderSipr(reordered, 1);
    auto nibble = [](const RmBytes& bytes, std::size_t n) {
        return (bytes[n / 2] >> (4 * (n % 2))) & 0xF;
    };
    EXPECT_EQ(nibble(reordered, 0), nibble(data, 63));
    EXPECT_EQ(nibble(reordered, 63), nibble(data, 0));
    EXPECT_EQ(nibble(reordered, 1), nibble(data, 22));
    EXPECT_EQ(nibble(reordered, 4), nibble(data, 4)); // not in the table
    ReorderSipr(reordered, 1);
    EXPECT_EQ(reordered, data); // the swaps are their own inverse
}

TEST(RmDemuxer, InconsistentInterleavingRefusesTheFile) {
    const struct {
        const char* name;
        test::RmAudioHeader header;
    } cases[] = {
        {"sub-packet size 0", {"genr", "cook", 600, 16, 600, 0, 44100, 2, {}}},
        {"genr frame not a multiple", {"genr", "cook", 600, 16, 600, 160, 44100, 2, {}}},
        {"coded frame above the frame", {"Int4", "atrc", 300, 4, 200, 100, 44100, 2, {}}},
        {"no sub-packet height", {"Int4", "28_8", 38, 0, 76, 0, 8000, 1, {}}},
        {"super-block too large", {"sipr", "sipr", 60000, 60000, 60000, 0, 8000, 1, {}}},
    };
    test::ScratchFolder scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch.file("bad.rm");
        test::WriteFileBytes(
            file, test::WriteRm({{1, "audio/x-pn-realaudio", test::RealAudioCodecData(c.header)}},
                                {{1, 0, true, Pattern(600, 0)}}, false));
        TDemuxOpenRequest request;
        request.file_name = file.string();
        request.format_name = "Real";
        std::unique_ptr<TDemuxSource> source;
        EXPECT_LT(TDemuxSource::Open(std::move(request), source), 0);
    }
}

// An AAC payload under a variable-rate interleaver: the unit count, each unit's size, then
// the units.
RmBytes AacUnits(const std::vector<int>& sizes, std::size_t bytes) {
    RmBytes out{0, std::uint8_t(sizes.size() << 4)};
    for (const int size : sizes) {
        out.push_back(std::uint8_t(size >> 8));
        out.push_back(std::uint8_t(size));
    }
    const RmBytes data = Pattern(bytes, 1);
    return Cat(out, data);
}

TEST(RmDemuxer, AacUnitsNeverReadThePacketAfter) {
    const test::RmAudioHeader header{"vbrs", "raac", 0, 1, 0, 0, 44100, 1, {0x02, 0x12, 0x08}};
    const struct {
        const char* name;
        RmBytes payload;
        std::vector<int> sizes; // of the units delivered, the next packet's 20 included
    } cases[] = {
        {"two units", AacUnits({10, 30}, 40), {10, 30, 20}},
        // The second unit claims more than is left: it is dropped, not filled from the next.
        {"cut unit", AacUnits({10, 50}, 30), {10, 20}},
        // Sizes the payload cannot hold.
        {"cut size list", RmBytes{0, 0xF0, 0, 1}, {20}},
    };
    test::ScratchFolder scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = scratch.file("aac.rm");
        test::WriteFileBytes(
            file,
            test::WriteRm({{1, "audio/x-pn-realaudio", test::RealAudioCodecData(header)}},
                          {{1, 0, true, c.payload}, {1, 40, true, AacUnits({20}, 20)}}, false));
        const auto source = test::OpenDemuxed(file);
        ASSERT_TRUE(source);
        EXPECT_EQ(PacketSizes(*source), c.sizes);
        EXPECT_EQ(source->streams()[0]->codecpar->extradata_size, 2);
    }
}

TEST(RmDemuxer, FramesOfUpTo256Slices) {
    test::ScratchFolder scratch;
    for (const int slices : {256, 257}) {
        SCOPED_TRACE(slices);
        std::vector<RmPacket> packets;
        for (int i = 0; i < slices; ++i)
            packets.push_back({1, 0, true, Slice(0, i == 0 ? 1 : 2, slices, i, {std::uint8_t(i)})});
        packets.push_back({1, 40, true, Slice(0, 1, 10, 0, Pattern(10, 0))});
        const fs::path file = scratch.file("slices.rm");
        test::WriteFileBytes(file, test::WriteRm({kRv40Stream}, packets, false));
        const auto source = test::OpenDemuxed(file);
        ASSERT_TRUE(source);
        const std::vector<int> sizes = PacketSizes(*source);
        const std::vector<int> whole = {1 + 8 * 256 + 256, 1 + 8 + 10};
        EXPECT_EQ(sizes, slices == 256 ? whole : std::vector<int>{1 + 8 + 10});
    }
}

// RealAudio 14.4 packets carry no time of their own: decoding the sound again from the start
// after a seek to 0 gives every frame that decoding it from the opening gave, and both give
// ffmpeg's samples.
TEST(RmDemuxer, A144SoundDecodesWholeFromTheOpeningAndAfterASeekToTheStart) {
    RegisterOwnItemTable();
    const test::ScratchFolder scratch;
    for (const char* name : {"tone.ra", "tone.rm"}) {
        SCOPED_TRACE(name);
        const fs::path file = test::MakeMedia(
            "-f lavfi -i sine=frequency=440:r=8000:duration=2 -ac 1 -c:a real_144", scratch / name);
        const int peer = int(std::lround(test::PeerDecodedAudioSeconds(file) * 8000));
        ASSERT_GT(peer, 0);
        auto cluster = std::make_shared<TFFmpegInputFileCluster>();
        cluster->Add_file(file.string(), 0);
        ASSERT_TRUE(cluster->open_playback());
        const auto decoded_samples = [&cluster] {
            int count = 0;
            DecodeClusterToEnd(*cluster, [&](TMultimediaStream& stream) {
                count += stream.lock_params().aud.sample_count();
                stream.unlock_params();
            });
            return count;
        };
        EXPECT_EQ(decoded_samples(), peer);
        EXPECT_EQ(cluster->seek(0), DECSTAT_READY);
        EXPECT_EQ(decoded_samples(), peer);
        cluster->close_playback();
    }
}

} // namespace rm_demuxer_test
} // namespace pelvor
