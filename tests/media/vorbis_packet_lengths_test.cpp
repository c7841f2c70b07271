// Each Vorbis packet lasts the samples ffmpeg decodes of it, whatever length its container
// states: Ogg states a page's first packet as if a short block came before it. A packet whose
// block before is unknown, or whose container trims it, keeps the container's length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/demux_source.h"
#include "media/input/vorbis_packet_lengths.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"

namespace pelvor::test {
namespace vorbis_packet_lengths_test {

namespace fs = std::filesystem;

// Clicks every quarter second: the encoder follows long blocks with short ones around each.
constexpr const char* kClicks =
    "-f lavfi -i \"aevalsrc='0.1*sin(2*PI*440*t)+if(lt(mod(t\\,0.25)\\,0.003)\\,"
    "0.9*sin(2*PI*3000*t)\\,0)':s=44100:d=3\" -ac 2 -c:a libvorbis -q:a 4 ";

struct ContainerRow {
    const char* name;
    const char* file;
    const char* writing; // after the encoding options
};

const ContainerRow kContainers[] = {
    {"Ogg", "clicks.ogg", ""},
    // Matroska's millisecond clock: each length rounds to it.
    {"OggCopiedIntoMatroska", "clicks.mkv", "-f ogg - | ffmpeg -nostdin -y -v error -i - -c copy"},
};

// The packets of the file's only stream, as its demuxer gives them.
std::vector<TPacket> Packets(const fs::path& file, std::unique_ptr<TDemuxSource>& source) {
    TDemuxOpenRequest request;
    request.file_name = file.string();
    std::vector<TPacket> packets;
    EXPECT_EQ(TDemuxSource::Open(std::move(request), source), 0);
    if (!source) return packets;
    for (TPacket packet; source->ReadPacket(packet) == 0;)
        packets.push_back(std::move(packet));
    return packets;
}

class VorbisPacketLengths : public testing::TestWithParam<ContainerRow> {
protected:
    const ScratchFolder folder_;
};

TEST_P(VorbisPacketLengths, EachPacketLastsTheSamplesFfmpegDecodesOfIt) {
    const ContainerRow& row = GetParam();
    const fs::path file = MakeMedia(std::string(kClicks) + row.writing, folder_ / row.file);
    std::unique_ptr<TDemuxSource> source;
    std::vector<TPacket> packets = Packets(file, source);
    ASSERT_TRUE(source);
    const AVStream& st = *source->streams()[0];
    TVorbisPacketLengths lengths;
    lengths.Open(source->streams());
    for (TPacket& packet : packets)
        lengths.Measure(*packet.get());
    // The decoder gives the first packet's samples to no frame: it only opens the overlap.
    const auto frames = ProbeRecords("frame=nb_samples", file, "-select_streams a:0");
    ASSERT_EQ(frames.size() + 1, packets.size());
    const double time_base = av_q2d(st.time_base);
    int off = 0;
    for (std::size_t i = 1; i < packets.size(); ++i) {
        // A trimmed packet keeps the container's length (below), which may count the samples
        // trimmed.
        if (av_packet_get_side_data(packets[i].get(), AV_PKT_DATA_SKIP_SAMPLES, nullptr)) continue;
        const double decoded =
            ProbeNumber(frames[i - 1].at("nb_samples")) / st.codecpar->sample_rate;
        off += std::abs(double(packets[i]->duration) * time_base - decoded) > time_base / 2 ? 1 : 0;
    }
    EXPECT_EQ(off, 0) << "packets lasting other than their samples";
}

INSTANTIATE_TEST_SUITE_P(Containers, VorbisPacketLengths, testing::ValuesIn(kContainers),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the block before a packet is unknown its samples are too, and where its container
// trims it the container's length is what plays: the container's length stands.
struct KeptRow {
    const char* name;
    std::size_t at;              // the packet keeping its length
    bool seek = false;           // the measurer restarted before it
    bool damaged_before = false; // the packet before it plays nothing (a header's first bit)
    bool trimmed = false;        // it carries skip-samples side data
};

const KeptRow kKept[] = {
    {"FirstAfterTheOpening", 0},
    {"FirstAfterASeek", 40, true},
    {"AfterADamagedPacket", 40, false, true},
    {"TrimmedByItsContainer", 40, false, false, true},
};

TEST(VorbisPacketLengthsKept, TheContainersLengthStandsWhereTheBlocksCannotTell) {
    const ScratchFolder folder;
    const fs::path file = MakeMedia(kClicks, folder / "clicks.ogg");
    for (const KeptRow& row : kKept) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TDemuxSource> source;
        std::vector<TPacket> packets = Packets(file, source);
        ASSERT_GT(packets.size(), row.at + 1);
        TVorbisPacketLengths lengths;
        lengths.Open(source->streams());
        for (std::size_t i = 0; i < row.at; ++i) {
            if (row.damaged_before && i + 1 == row.at) packets[i]->data[0] |= 1;
            lengths.Measure(*packets[i].get());
        }
        if (row.seek) lengths.Restart();
        AVPacket& kept = *packets[row.at].get();
        if (row.trimmed) {
            ASSERT_TRUE(av_packet_new_side_data(&kept, AV_PKT_DATA_SKIP_SAMPLES, 10));
        }
        constexpr std::int64_t kStated = 7; // a length no block gives
        kept.duration = kStated;
        lengths.Measure(kept);
        EXPECT_EQ(kept.duration, kStated);
        // The packet after it is measured again.
        packets[row.at + 1]->duration = kStated;
        lengths.Measure(*packets[row.at + 1].get());
        EXPECT_NE(packets[row.at + 1]->duration, kStated);
    }
}

} // namespace vorbis_packet_lengths_test
} // namespace pelvor::test
