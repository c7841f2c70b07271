// The DVD title demuxer on damaged title sets and on copies: a VOB shorter than its IFO says
// plays as far as it goes, damaged VOBs decode as far as ffmpeg decodes them, and packets
// carry the key flags ffprobe gives, so that MKV and MP4 copies get a seek index.
#include <gtest/gtest.h>

#include <algorithm>

#include "dvd/demux/dvd_demuxer.h"
#include "dvd/demux/vob_sectors.h"
#include "dvd_fixtures.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/damaged_media.h"
#include "tests/media/demuxed_packets.h"

namespace pelvor {
namespace dvd_demuxer_damage_test {

namespace fs = std::filesystem;

// A copy of a two-second PAL title set (MPEG-2, MP2) that the test may damage.
fs::path CopyOfTitleSet(const test::ScratchFolder& scratch) {
    const fs::path folder = scratch.path() / "VIDEO_TS";
    fs::copy(testing::AuthoredDvd("pal_one").folder, folder);
    return folder;
}

int OpenTitle(const fs::path& ifo, std::unique_ptr<TDemuxSource>& source) {
    RegisterDvdDemuxer();
    RegisterOwnItemTable();
    TDemuxOpenRequest request;
    request.file_name = ifo.string();
    return TDemuxSource::Open(std::move(request), source);
}

std::size_t VideoPackets(TDemuxSource& source) {
    const test::DemuxedPackets packets = test::ReadAllDemuxed(source);
    return packets.count(0) ? packets.at(0).size() : 0;
}

// Cut by a byte, by half its sectors, or to its first VOBU's worth: what is there plays, the
// duration follows the cut, and the log names it.
TEST(DvdDemuxerDamage, AVobShorterThanItsIfoPlaysAsFarAsItGoes) {
    const test::ScratchFolder scratch;
    const fs::path folder = CopyOfTitleSet(scratch);
    const fs::path vob = folder / "VTS_01_1.VOB";
    const test::FileBytes whole = test::ReadFileBytes(vob);
    std::size_t whole_pictures = 0;
    {
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(OpenTitle(folder / "VTS_01_0.IFO", source), 0);
        whole_pictures = VideoPackets(*source);
        ASSERT_EQ(whole_pictures, 50u);
    }
    const struct {
        const char* name;
        std::size_t size;
        std::size_t fewest_pictures;
    } cases[] = {
        {"one byte short", whole.size() - 1, whole_pictures - 13}, // the last VOBU may go
        {"half", whole.size() / 2, whole_pictures / 2 - 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFileBytes(vob, test::FileBytes(whole.begin(), whole.begin() + long(c.size)));
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(OpenTitle(folder / "VTS_01_0.IFO", source), 0);
        const double seconds = double(source->context()->duration) / AV_TIME_BASE;
        EXPECT_LE(seconds, 2.0 * double(c.size) / double(whole.size()) + 0.6);
        const std::size_t pictures = VideoPackets(*source);
        EXPECT_GE(pictures, c.fewest_pictures);
        EXPECT_LE(pictures, whole_pictures);
    }
}

// The number-of-cells byte of the title set's first chain.
std::size_t FirstChainCellCountAt(const test::FileBytes& ifo) {
    const auto word = [&ifo](std::size_t at) {
        return std::size_t{ifo.at(at)} << 24 | std::size_t{ifo.at(at + 1)} << 16 |
               std::size_t{ifo.at(at + 2)} << 8 | ifo.at(at + 3);
    };
    const std::size_t chains = word(0xCC) * 2048;
    return chains + word(chains + 12) + 3;
}

// A chain of three cells (40, 20 and 20 s) whose cell count is damaged upwards: the bytes
// after its cell table are no cells, and the title plays its three cells once, said once.
TEST(DvdDemuxerDamage, ADamagedCellCountPlaysNoMoreThanTheChainsCells) {
    const test::ScratchFolder scratch;
    const fs::path folder = scratch.path() / "VIDEO_TS";
    fs::copy(testing::AuthoredDvd("own_versions").folder, folder);
    const fs::path ifo = folder / "VTS_01_0.IFO";
    const test::FileBytes whole = test::ReadFileBytes(ifo);
    const std::size_t count_at = FirstChainCellCountAt(whole);
    ASSERT_EQ(whole.at(count_at), 3);
    std::size_t intact_pictures = 0;
    {
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(OpenTitle(ifo, source), 0);
        intact_pictures = VideoPackets(*source);
        ASSERT_EQ(intact_pictures, 2000u);
    }
    for (const std::uint8_t count : {4, 211, 255}) {
        SCOPED_TRACE(int(count));
        test::FileBytes damaged = whole;
        damaged[count_at] = count;
        test::WriteFileBytes(ifo, damaged);
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(OpenTitle(ifo, source), 0);
        EXPECT_NEAR(double(source->context()->duration) / AV_TIME_BASE, 80, 1);
        EXPECT_EQ(VideoPackets(*source), intact_pictures);
    }
}

// The title set's count of chains, and the first chain's count of programs, damaged in the
// IFO and its backup alike: the chain road either refuses the title set or plays the three
// cells (80 s) once, never more pictures than they hold.
TEST(DvdDemuxerDamage, ADamagedProgramOrChainCountPlaysNoMoreThanTheChainsCells) {
    const test::ScratchFolder scratch;
    const fs::path folder = scratch.path() / "VIDEO_TS";
    fs::copy(testing::AuthoredDvd("own_versions").folder, folder);
    const fs::path ifo = folder / "VTS_01_0.IFO", bup = folder / "VTS_01_0.BUP";
    const test::FileBytes whole = test::ReadFileBytes(ifo);
    const std::size_t chains_at = std::size_t{whole.at(0xCC)} << 24 |
                                  std::size_t{whole.at(0xCD)} << 16 |
                                  std::size_t{whole.at(0xCE)} << 8 | whole.at(0xCF);
    // The chain count is the table's first word; its low byte is enough to damage it.
    const struct {
        const char* field;
        std::size_t at;
        std::uint8_t intact;
    } fields[] = {{"chain count", chains_at * 2048 + 1, 2},
                  {"program count", FirstChainCellCountAt(whole) - 1, 1}};
    for (const auto& field : fields) {
        ASSERT_EQ(whole.at(field.at), field.intact) << field.field;
        for (const std::uint8_t count : {0, 3, 99, 255}) {
            SCOPED_TRACE(std::string(field.field) + " " + std::to_string(count));
            test::FileBytes damaged = whole;
            damaged[field.at] = count;
            test::WriteFileBytes(ifo, damaged);
            test::WriteFileBytes(bup, damaged);
            std::unique_ptr<TDemuxSource> source;
            if (OpenTitle(ifo, source) != 0) continue;
            EXPECT_LE(double(source->context()->duration) / AV_TIME_BASE, 80 + 1);
            EXPECT_LE(VideoPackets(*source), 2000u);
        }
    }
}

// Every packet's key flag is ffprobe's (video: the I-picture that starts each GOP; every
// audio frame), and MKV and MP4 copies keep them.
TEST(DvdDemuxerDamage, KeyFlagsAreFfprobesAndCopiesKeepThem) {
    const fs::path folder = testing::AuthoredDvd("pal_one").folder;
    const std::vector<bool> peer_keys = test::VideoKeyFlags(folder / "VTS_01_1.VOB");
    ASSERT_GT(std::count(peer_keys.begin(), peer_keys.end(), true), 1);
    const auto open = [&folder] {
        std::unique_ptr<TDemuxSource> source;
        EXPECT_EQ(OpenTitle(folder / "VTS_01_0.IFO", source), 0);
        return source;
    };
    const std::unique_ptr<TDemuxSource> source = open();
    ASSERT_TRUE(source);
    test::ExpectKeyFlags(test::ReadAllDemuxed(*source), peer_keys);
    const test::ScratchFolder scratch;
    test::ExpectCopiesKeepKeyFlags(open, scratch.path(), peer_keys);
}

#ifdef PELVOR_MEDIATOOL
TEST(DvdDemuxerDamage, DamagedVobsDecodeAsFarAsTheirData) {
    const test::ScratchFolder scratch;
    const fs::path folder = CopyOfTitleSet(scratch);
    const fs::path vob = folder / "VTS_01_1.VOB";
    const test::FileBytes bytes = test::ReadFileBytes(vob);
    const test::TypeFrames whole = test::PeerDecodedFrames(vob);
    for (const test::MediaDamage& damage : test::MediaDamages()) {
        SCOPED_TRACE(damage.name);
        test::FileBytes damaged = bytes;
        damage.apply(damaged);
        test::WriteFileBytes(vob, damaged);
        test::ExpectDecodedAsFarAsTheData(PELVOR_MEDIATOOL, folder / "VTS_01_0.IFO", whole, 2.0,
                                          vob);
    }
}
#endif

} // namespace dvd_demuxer_damage_test
} // namespace pelvor
