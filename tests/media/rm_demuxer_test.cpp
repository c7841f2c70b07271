// The RealMedia demuxer against ffprobe and ffmpeg's framemd5 on files ffmpeg made, and
// against FFmpeg's own demuxer on files a small writer here makes for what no encoder makes.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/rm_fixtures.h"
#include "tests/media/rm_writer.h"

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

} // namespace rm_demuxer_test
} // namespace pelvor
