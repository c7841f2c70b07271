// The VOBU stream scan on built sectors (its edge cases), on dvdauthor's VOBs against
// ffprobe and libdvdread, and on a file-cluster stream whose read fails.
#include "dvd/mux/vobu_stream_scan.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "dvd/mux/nav_pack.h"
#include "dvd/mux/program_stream.h"
#include "dvd_fixtures.h"
#include "dvd_memory_stream.h"
#include "libdvdread_peer.h"
#include "nav_pack_peer.h"
#include "sparse_dvd_folder.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "tests/common/scratch_folder.h"

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
}

namespace pelvor {
namespace vobu_stream_scan_test {

using testing::DvdMemoryStream;
using testing::VobSectorBuilder;
using ScanBytes = std::vector<std::uint8_t>;

TEST(VobuStreamScan, ListsStreamsAndCountsNavPacks) {
    const ScanBytes twoVobus = VobSectorBuilder()
                                   .Pack()
                                   .Nav()
                                   .Pack()
                                   .Pes(0xE0)
                                   .Pes(0xBD, 0x80)
                                   .Pack()
                                   .Pes(0xC3)
                                   .Pes(0xBD, 0x80)
                                   .Pes(0xE0)
                                   .Pack()
                                   .Nav()
                                   .Pack()
                                   .Pes(0xBD, 0x21)
                                   .Finish();
    const struct {
        const char* name;
        std::int64_t start;
        int maxNav;
        std::int64_t sectors;
        int answer;
        std::vector<std::uint16_t> ids;
        std::int64_t endsAt; // stream position after the scan
    } cases[] = {
        {"one VOBU, ends on the next NAV pack", 0, 1, 100, 2, {0xE0, 0x80, 0x1C3}, 3 * 2048 + 2048},
        {"limit below 1 counts as 1", 0, 0, 100, 2, {0xE0, 0x80, 0x1C3}, 3 * 2048 + 2048},
        {"everything", 0, 5, 100, 2, {0xE0, 0x80, 0x1C3, 0x21}, 5 * 2048},
        {"mid-sector start begins at the sector", 2048 + 700, 5, 1, 0, {0xE0, 0x80}, 2 * 2048},
        {"sector count bounds the scan", 0, 5, 2, 1, {0xE0, 0x80}, 2 * 2048},
    };
    for (const auto& c : cases) {
        DvdMemoryStream stream(twoVobus);
        stream.SetPosition(c.start);
        TVobuStreamIds ids;
        EXPECT_EQ(ScanVobuStreams(stream, ids, c.maxNav, c.sectors), c.answer) << c.name;
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(stream.Position(), c.endsAt) << c.name;
    }
}

TEST(VobuStreamScan, ZeroTailsAndBadLengthsEndOrMoveOn) {
    // A zero-filled tail ends the scan with what it found.
    ScanBytes zeroTail = VobSectorBuilder().Pack().Nav().Pack().Pes(0xE0).Finish();
    zeroTail.resize(zeroTail.size() + 4096, 0);
    DvdMemoryStream zeros(zeroTail);
    TVobuStreamIds ids;
    EXPECT_EQ(ScanVobuStreams(zeros, ids, 5, 100), 1);
    EXPECT_EQ(ids, (TVobuStreamIds{0xE0}));
    EXPECT_EQ(zeros.Position(), 2 * 2048 + 4);

    // Private-stream packets whose length is 0 or shorter than their header still move the
    // scan forward, and name no stream.
    for (const std::uint8_t code : {0xBD, 0xBF}) {
        const ScanBytes bad = VobSectorBuilder()
                                  .Pack()
                                  .Raw({0x00, 0x00, 0x01, code, 0x00, 0x00, 0x81, 0x80, 0xF0})
                                  .Raw({0x00, 0x00, 0x01, code, 0x00, 0x03, 0x81, 0x80, 0x05})
                                  .Raw({0x00, 0x00, 0x01, code, 0x00, 0x04, 0x81, 0x80, 0xF0, 0x01})
                                  .Pes(0xC0)
                                  .Finish();
        DvdMemoryStream stream(bad);
        ids.clear();
        EXPECT_EQ(ScanVobuStreams(stream, ids, 5, 100), 0) << int(code);
        EXPECT_EQ(ids, (TVobuStreamIds{0x1C0})) << int(code);
    }

    // A packet that runs past the end of the stream ends the scan there.
    const ScanBytes cut = VobSectorBuilder().Pack().Nav().Pack().Pes(0xE0, 0, 3000).Finish(false);
    DvdMemoryStream cutStream(cut);
    ids.clear();
    EXPECT_EQ(ScanVobuStreams(cutStream, ids, 5, 100), 1);
}

TEST(VobuStreamScan, ReadFailureEmptiesTheListAndMarksTheClusterOnce) {
    const ScanBytes vob =
        VobSectorBuilder().Pack().Nav().Pack().Pes(0xE0).Pack().Pes(0xC0).Finish();
    DvdMemoryStream failing(vob);
    failing.FailReadsFrom(2 * 2048 + 10);
    TVobuStreamIds ids;
    EXPECT_EQ(ScanVobuStreams(failing, ids, 5, 100), -1);
    EXPECT_TRUE(ids.empty());
    // The stream ending inside a packet header reads short: the same answer.
    DvdMemoryStream shortStream(ScanBytes(vob.begin(), vob.begin() + 2048 + 16));
    EXPECT_EQ(ScanVobuStreams(shortStream, ids, 5, 100), -1);

    test::ScratchFolder scratch;
    const auto file = scratch.path() / "VTS_01_1.VOB";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(vob.data()), static_cast<std::streamsize>(vob.size()));
    auto cluster = std::make_unique<TFileCluster>();
    cluster->BuildSingleFileCluster(file.string());
    auto stream = cluster.release()->GetReadStream(true, 0);
    ASSERT_TRUE(stream);
    int events = 0;
    stream->SetOnUntoleratedError([&](TFileClusterStream&) { ++events; });
    std::filesystem::resize_file(file, 2048 + 100); // the disc loses its last sectors
    ids = {0x99};
    EXPECT_EQ(ScanVobuStreams(*stream, ids, 5, 100), -1);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(stream->Corrupted());
    EXPECT_EQ(events, 1);
    // Once marked, the stream answers -1 at once, and the event does not fire again.
    stream->SetPosition(0);
    EXPECT_EQ(ScanVobuStreams(*stream, ids, 5, 1), -1);
    EXPECT_EQ(events, 1);
}

// Stream ids ffprobe reports for a file, as the scan names them (video 0xE0).
std::set<std::uint16_t> ProbedStreamIds(const std::filesystem::path& file) {
    const std::string out = testing::CommandOutput(
        "ffprobe -v error -show_entries stream=id -of csv=p=0 '" + file.string() + "'");
    std::set<std::uint16_t> ids;
    const std::regex hex("0x([0-9a-f]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), hex); it != std::sregex_iterator();
         ++it) {
        const auto id = static_cast<std::uint16_t>(std::stoul((*it)[1], nullptr, 16));
        if (id == 0x1BF) continue; // NAV packs are counted, not listed
        ids.insert(id == 0x1E0 ? 0xE0 : id);
    }
    return ids;
}

TEST(VobuStreamScan, AuthoredVobsAsFfprobeAndLibdvdreadSeeThem) {
    const testing::DvdFixture& dvd = testing::AuthoredDvd("pal_streams");
    const auto vobFile = testing::TitleVobFiles(dvd.folder).front();
    const ScanBytes vob = testing::ReadVobFile(vobFile);

    DvdMemoryStream whole(vob);
    TVobuStreamIds ids;
    EXPECT_EQ(ScanVobuStreams(whole, ids, 100000, 1000000),
              static_cast<int>(testing::NavPackSectors(vob).size()));
    const std::set<std::uint16_t> expected = ProbedStreamIds(vobFile);
    EXPECT_EQ(std::set<std::uint16_t>(ids.begin(), ids.end()), expected);
    EXPECT_EQ(expected, (std::set<std::uint16_t>{0xE0, 0x80, 0x1C0, 0xA0, 0x20}));

    // With two NAV packs allowed the scan stops inside the third VOBU's NAV pack.
    dvd_reader_t* reader = testing::OpenDvdQuietly(dvd.folder.parent_path());
    ASSERT_NE(reader, nullptr);
    ifo_handle_t* ifo = ifoOpen(reader, 1);
    ASSERT_NE(ifo, nullptr);
    ASSERT_GE(ifo->vts_vobu_admap->last_byte, 4u + 3 * 4);
    const std::uint32_t third = ifo->vts_vobu_admap->vobu_start_sectors[2];
    ifoClose(ifo);
    DVDClose(reader);
    DvdMemoryStream firstVobus(vob);
    ids.clear();
    EXPECT_EQ(ScanVobuStreams(firstVobus, ids, 2, 1000000), 3);
    // The scan stands just past that pack's DSI packet, which ends its sector.
    EXPECT_EQ(firstVobus.Position(), (third + 1) * std::int64_t{2048});
}

} // namespace vobu_stream_scan_test
} // namespace pelvor
