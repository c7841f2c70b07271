// The committed ready-made menu VOBs and the title set that describes one: the VOBU, the
// sector counts and the next free sector must agree with the file copied to disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "dvd/mux/vob_mux_titleset.h"
#include "dvd_memory_stream.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace ready_made_vob_test {

using test::RecordingLog;
using testing::DvdMemoryStream;

// A missing file gives an empty vector and no error, which is why the tests check the size before
// they rely on the bytes.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadyMadeBytes(bool pal) {
    return FileBytes(ReadyMadeVobPath(pal));
}

// The aspect ratio code of the first MPEG-2 sequence header: 2 is 4:3, 3 is 16:9.
int SequenceAspectCode(const std::vector<std::uint8_t>& bytes, int& height) {
    // After the four start code bytes come 12 bits of width and 12 of height, so byte 5 is shared:
    // its low nibble is the top of the height. 576 is 0x240, stored as nibble 2 and byte 0x40.
    // Byte 7 holds the aspect code in its high nibble.
    const std::uint8_t start[] = {0, 0, 1, 0xB3};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(start), std::end(start));
    // When the start code is not found, `at` is the end and the distance 0, so this also covers a
    // failed search. `height` then keeps the caller's value.
    if (bytes.end() - at < 8) return -1;
    height = ((at[5] & 0x0F) << 8) | at[6];
    return at[7] >> 4;
}

// The parameter is true for PAL and false for NTSC.
class ReadyMadeVobTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReadyMadeVobTest, DescribesTheWholeFileAsOneVobu) {
    const bool pal = GetParam();
    DvdMemoryStream vob(ReadyMadeBytes(pal));
    ASSERT_GT(vob.GetSize(), 0) << ReadyMadeVobPath(pal);
    const auto sectors = std::uint32_t(vob.GetSize() / 2048);
    ASSERT_EQ(vob.GetSize() % 2048, 0);

    TDVDMux4_titleset titleset;
    titleset.SetPal(pal);
    // Starts away from the beginning on purpose: the call must read from the start whatever the
    // position, and leave the stream at 0 for the copy that follows.
    vob.SetPosition(4096);
    const TDVDMux4_Vobu* vobu = titleset.prepare_dummy(vob);
    ASSERT_NE(vobu, nullptr);
    EXPECT_EQ(vob.Position(), 0);

    EXPECT_EQ(vobu->lba, 0u);
    EXPECT_EQ(vobu->sector_size, sectors);
    EXPECT_EQ(titleset.next_lba(), sectors);
    EXPECT_EQ(titleset.total_sector_count(), sectors);
    EXPECT_EQ(titleset.header_sector_count, 1u);
    // The NAV pack takes one sector, and all the others count as video.
    EXPECT_EQ(titleset.video_sector_count, sectors - 1);
    EXPECT_TRUE(vobu->have_video);
    EXPECT_EQ(vobu->vobu_ept - vobu->vobu_spt, titleset.video_frame_duration());

    ASSERT_EQ(titleset.vob_count(), 1);
    const TDVDMux4_Vob& v = titleset.Getvob_list(0);
    EXPECT_EQ(v.vob_id(), 1);
    EXPECT_EQ(v.start_time(), titleset.video_frame_duration());
    ASSERT_EQ(v.cell_count(), 1);
    const TDVDMux4_Cell& cell = v.cell_list(0);
    EXPECT_EQ(cell.cell_id(), 1);
    EXPECT_EQ(cell.start_sector(), 0u);
    // End sectors are inclusive, hence one less than the count. With a single VOBU the cell's last
    // VOBU is also its first, at sector 0.
    EXPECT_EQ(cell.end_sector(), sectors - 1);
    EXPECT_EQ(cell.last_vobu_start_sector(), 0u);

    int height = 0;
    EXPECT_EQ(SequenceAspectCode(vob.data(), height), 2) << "a 4:3 picture";
    EXPECT_EQ(height, pal ? 576 : 480);
}

// The committed files are the tool's output: a remake has their size, NAV times and one
// black 4:3 picture that ffprobe decodes.
TEST_P(ReadyMadeVobTest, RemadeByTheToolAlike) {
#ifndef PELVOR_DVDTOOL
    GTEST_SKIP() << "pelvor-dvdtool is built with the benchmarks";
#else
    const bool pal = GetParam();
    test::ScratchFolder out;
    const std::filesystem::path remade = out / "EMPTYVOB";
    const test::Result made = test::RunPeer(std::string("'") + PELVOR_DVDTOOL + "' empty-vob " +
                                            (pal ? "pal " : "ntsc ") + test::Quote(remade));
    ASSERT_EQ(made.Status, 0) << made.Output;
    DvdMemoryStream committed(ReadyMadeBytes(pal));
    DvdMemoryStream fresh(FileBytes(remade));
    // Size and times are compared, not the bytes themselves.
    EXPECT_EQ(fresh.GetSize(), committed.GetSize());
    TDVDMux4_titleset a;
    TDVDMux4_titleset b;
    a.SetPal(pal);
    b.SetPal(pal);
    const TDVDMux4_Vobu* va = a.prepare_dummy(committed);
    const TDVDMux4_Vobu* vb = b.prepare_dummy(fresh);
    ASSERT_TRUE(va && vb);
    EXPECT_EQ(vb->vobu_spt, va->vobu_spt);
    EXPECT_EQ(vb->vobu_ept, va->vobu_ept);

    const test::Result probe =
        test::RunPeer("ffprobe -v error -select_streams v -count_frames -show_entries "
                      "stream=codec_name,display_aspect_ratio,nb_read_frames -of default=nw=1 " +
                      test::Quote(remade));
    // The frame count comes from actually decoding the stream, so a damaged picture would show
    // here even if the headers were right.
    EXPECT_EQ(probe.Output, "codec_name=mpeg2video\ndisplay_aspect_ratio=4:3\nnb_read_frames=1\n");
#endif
}

INSTANTIATE_TEST_SUITE_P(TvSystems, ReadyMadeVobTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Pal" : "Ntsc"; });

TEST(ReadyMadeVobDamage, RefusesWhatIsNoReadyMadeVobAndLeavesTheTitleSetEmpty) {
    const std::vector<std::uint8_t> good = ReadyMadeBytes(true);
    // The cases below cut out the first 2048 bytes and patch bytes inside the first pack, so a
    // short or missing file must stop the test here.
    ASSERT_GE(good.size(), 4096u);
    std::vector<std::uint8_t> ragged = good;
    ragged.resize(good.size() + 100);
    std::vector<std::uint8_t> no_nav = good;
    // Wipes the start codes of the pack and system headers, while the size stays a whole number of
    // sectors.
    std::fill_n(no_nav.begin(), 64, 0);
    std::vector<std::uint8_t> timeless = good;
    // Copies the VOBU's start time, four bytes at 57, over the end time right behind it at 61. The
    // NAV pack stays well formed but its duration is 0.
    std::copy_n(good.begin() + 57, 4, timeless.begin() + 61); // end = start
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"the NAV pack alone", {good.begin(), good.begin() + 2048}},
        {"not whole sectors", ragged},
        {"no NAV pack first", no_nav},
        {"no playing time", timeless},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, so that lines from an earlier refusal cannot satisfy the check
        // at the end.
        const RecordingLog log;
        DvdMemoryStream whole(good);
        DvdMemoryStream vob(c.bytes);
        TDVDMux4_titleset titleset;
        // The title set first accepts a good file. The refusal must therefore clear what that call
        // filled in, not merely leave a new object empty.
        ASSERT_NE(titleset.prepare_dummy(whole), nullptr);
        EXPECT_EQ(titleset.prepare_dummy(vob), nullptr);
        EXPECT_TRUE(titleset.empty());
        EXPECT_EQ(titleset.next_lba(), 0u);
        EXPECT_EQ(titleset.first_vobu(), nullptr);
        EXPECT_EQ(titleset.total_sector_count(), 0u);
        EXPECT_FALSE(log.Lines().empty());
    }
}

} // namespace ready_made_vob_test
} // namespace pelvor
