// Clip information of ffmpeg's Blu-ray streams: written by our writer from ffprobe's listing,
// read back by libbluray and by our reader.
#include <gtest/gtest.h>
#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>

#include "tests/bd_support/bd_fixtures.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace clip_fixture_test {

using testing::BdFixture;
using testing::ProbedFile;

// Collects the key packets of the first listed stream in listing order. The pointers lead into the
// packets of probed, so probed must outlive the result and must not be changed meanwhile.
std::vector<const testing::ProbedPacket*> KeyFrames(const ProbedFile& probed) {
    std::vector<const testing::ProbedPacket*> keys;
    for (const testing::ProbedPacket& packet : probed.packets)
        if (packet.streamIndex == probed.streams.front().index && packet.key)
            keys.push_back(&packet);
    return keys;
}

class ClipFixtureTest : public ::testing::TestWithParam<std::size_t> {
protected:
    const BdFixture& Fixture() const { return testing::BdFixtures().at(GetParam()); }
};

TEST_P(ClipFixtureTest, LibblurayReadsWhatWeWroteForTheStream) {
    const ProbedFile probed = testing::Probe(Fixture().stream);
    // The checks below read stream 0 as video and stream 1 for its language, so both have to
    // exist.
    ASSERT_GE(probed.streams.size(), 2u);
    THdClipInformationFile clip = testing::ClipFromProbe(probed);
    const test::ScratchFolder folder;
    const std::string path = folder.file("BDMV/CLIPINF/00001.clpi");
    ASSERT_EQ(clip.save(path), 0);

    CLPI_CL* read = bd_read_clpi(path.c_str());
    ASSERT_NE(read, nullptr) << Fixture().name;
    EXPECT_EQ(read->clip.clip_stream_type, 1);
    EXPECT_EQ(read->clip.application_type, 1);
    // A source packet takes 192 bytes, a 188-byte transport packet with a 4-byte header, so the
    // file size gives the count.
    EXPECT_EQ(read->clip.num_source_packets, static_cast<std::uint32_t>(probed.size / 192));
    const CLPI_STC_SEQ& stc = read->sequence.atc_seq[0].stc_seq[0];
    EXPECT_EQ(stc.presentation_start_time, clip.blkSequenceInfo.Items[0].PresentationStartTime);
    EXPECT_EQ(stc.presentation_end_time, clip.blkSequenceInfo.Items[0].PresentationEndTime);
    const CLPI_PROG& program = read->program.progs[0];
    ASSERT_EQ(program.num_streams, int(probed.streams.size()));
    for (int i = 0; i < program.num_streams; ++i) {
        EXPECT_EQ(program.streams[i].pid, probed.streams[static_cast<std::size_t>(i)].pid);
        EXPECT_EQ(program.streams[i].coding_type, clip.blkProgramInfo.Streams[i].StreamCodingType);
    }
    // Casting to a reference throws when the first stream is not video, so a wrong stream order
    // fails the test here and not through odd values.
    const auto& video = dynamic_cast<const TStreamAttributeVideo&>(
        *clip.blkProgramInfo.Streams[0].blkStreamCodingType);
    EXPECT_EQ(program.streams[0].format, video.VideoFormat);
    EXPECT_EQ(program.streams[0].rate, video.FrameRate);
    EXPECT_EQ(program.streams[0].aspect, 3);
    EXPECT_STREQ(program.streams[1].lang, "und");

    const CLPI_EP_MAP_ENTRY& map = read->cpi.entry[0];
    const TStreamPIDEntry& ours = clip.blkCPI.Entries[0];
    // Equal table sizes are asserted first because the loops index our tables with libbluray's
    // counts.
    ASSERT_EQ(map.num_ep_coarse, static_cast<int>(ours.EPCoarseTableCollection.size()));
    ASSERT_EQ(map.num_ep_fine, static_cast<int>(ours.EPFineTableCollection.size()));
    for (int i = 0; i < map.num_ep_coarse; ++i) {
        const TEPCoarseTable& coarse = ours.EPCoarseTableCollection[static_cast<std::size_t>(i)];
        EXPECT_EQ(map.coarse[i].ref_ep_fine_id, static_cast<int>(coarse.RefToEPFineID));
        EXPECT_EQ(map.coarse[i].pts_ep, coarse.PTSEPCoarse);
        EXPECT_EQ(map.coarse[i].spn_ep, coarse.SPNEPCoarse);
    }
    for (int i = 0; i < map.num_ep_fine; ++i) {
        const TEPFineTable& fine = ours.EPFineTableCollection[static_cast<std::size_t>(i)];
        EXPECT_EQ(map.fine[i].pts_ep, fine.PTSEPFine);
        EXPECT_EQ(map.fine[i].spn_ep, static_cast<int>(fine.SPNEPFine));
    }
    bd_free_clpi(read);
}

TEST_P(ClipFixtureTest, OurEntryPointsAreTheKeyFrames) {
    const ProbedFile probed = testing::Probe(Fixture().stream);
    // The clip goes through bytes, so the points checked below were built from the coarse and fine
    // tables that were read, not taken from the clip that ClipFromProbe made.
    const std::vector<std::uint8_t> bytes = testing::ClipFromProbe(probed).ToBytes();
    THdClipInformationFile read;
    ASSERT_EQ(read.LoadFromBytes(bytes, true), 0);
    const THDEntryPointsCollection& points = read.blkCPI.Entries.at(0).EntryPointsCollection;
    const std::vector<const testing::ProbedPacket*> keys = KeyFrames(probed);
    ASSERT_EQ(points.Count(), keys.size());
    ASSERT_GE(keys.size(), 2u);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // The map stores no time bits below bit 9, so a key frame at 90000 comes back as 89600.
        // The packet number is kept in full. The search below adds 1 because GetByPTS looks for an
        // entry strictly before the time; the exact time would answer the previous key frame.
        EXPECT_EQ(points.GetItem(k).PTSEPStart, keys[k]->pts & ~std::int64_t{511}) << k;
        EXPECT_EQ(points.GetItem(k).SPNEPStart, keys[k]->position / 192) << k;
        // A time just after a key frame starts reading at that key frame.
        EXPECT_EQ(points.GetByPTS(points.GetItem(k).PTSEPStart + 1)->SPNEPStart,
                  points.GetItem(k).SPNEPStart);
    }
    // Confirms that this stream really starts above 32 bits. Without it the comparison above could
    // pass on a fixture that no longer needs the 33rd bit of the time stamp.
    if (Fixture().name == "h264_past_2_32") {
        EXPECT_GT(points.GetItem(0).PTSEPStart, std::int64_t{1} << 32);
    }
}

// The parameter is an index that Fixture looks up in BdFixtures and the name generator looks up in
// BdFixtureNames, so both lists must keep the same order. The names become parts of test names,
// for which GoogleTest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, ClipFixtureTest,
                         ::testing::Range<std::size_t>(0, testing::BdFixtureNames().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return testing::BdFixtureNames().at(info.param);
                         });

} // namespace clip_fixture_test
} // namespace pelvor
