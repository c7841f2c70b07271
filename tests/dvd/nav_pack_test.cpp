// The NAV pack model: its accessors, its bounds, loading from a stream, and the packs of
// dvdauthor's VOBs and our own packs compared with libdvdread's reading.
#include "dvd/mux/nav_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "dvd/mux/program_stream.h"
#include "dvd_fixtures.h"
#include "dvd_memory_stream.h"
#include "foundation/byte_order.h"
#include "nav_pack_peer.h"

namespace pelvor {
namespace nav_pack_test {

using testing::DvdMemoryStream;

// Pins single fields to their byte offsets, so that a setter and getter sharing the same mistake
// cannot pass. PCI() and DSI() index from the byte after the sub-stream id.
TEST(NavPack, AccessorsStoreWhereTheDiscKeepsThem) {
    TMPEG2_Nav_Pack pack;
    // One setter fills both copies of the number, at the start of the PCI and at byte 4 of the
    // DSI.
    pack.SetLba(0x12345678);
    EXPECT_EQ(pack.Lba(), 0x12345678u);
    EXPECT_EQ(LoadBE32(&pack.DSI()[4]), 0x12345678u);
    std::array<std::uint8_t, kNavPacketsSize> mem{};
    // Each packet has 4 bytes of start code, 2 of length and 1 of sub-stream id before its data: 7
    // + 979 for the PCI and 7 + 1017 for the DSI make 2010. The second start code therefore sits
    // at 7 + 979 = 986.
    EXPECT_EQ(pack.SaveToMem(mem), 2010);
    EXPECT_EQ(LoadBE32(&mem[7]), 0x12345678u);
    EXPECT_EQ(LoadBE32(&mem[0]), 0x1BFu);
    EXPECT_EQ(LoadBE32(&mem[7 + 979]), 0x1BFu);
    EXPECT_EQ(mem[6], 0);
    EXPECT_EQ(mem[7 + 979 + 6], 1);

    // Button entries start at byte 142 and take 18 bytes each, so button 5 is at 142 + 90. The 2
    // colour bits come before the 10 bits of the starting x: colour 2 and 0x3FF give 10 111111, or
    // 0xBF, and then 1111 in the upper half of the next byte.
    pack.setbnc_starting_x_pos(5, 0x3FF);
    pack.setbnc_button_color_table(5, 2);
    EXPECT_EQ(pack.PCI()[142 + 90], 0xBF);
    EXPECT_EQ(pack.PCI()[142 + 91] >> 4, 0xF);
    // The ending x shares byte 91 with the starting x, so writing it must leave the neighbour's
    // bits and the colour as they were.
    pack.setbnc_ending_x_pos(5, 0x2AA);
    EXPECT_EQ(pack.getbnc_starting_x_pos(5), 0x3FF);
    EXPECT_EQ(pack.getbnc_ending_x_pos(5), 0x2AA);
    EXPECT_EQ(pack.getbnc_button_color_table(5), 2);

    // Only two rates can be read back: the values up to 25 tried here read as 25, those above it
    // as 30.
    const struct {
        std::uint8_t written, read;
    } rates[] = {{24, 25}, {25, 25}, {26, 30}, {29, 30}, {30, 30}};
    for (const auto& r : rates) {
        pack.SetFps(r.written);
        EXPECT_EQ(pack.Fps(), r.read) << int(r.written);
    }
    pack.SetFps(25);
    // 1528 frames at 25 per second are 1 minute, 1 second and 3 frames. In BCD that is 00 01 01
    // 03, and the rate bits 0x40 turn the last byte into 0x43. The DSI holds the same four bytes
    // at offset 28.
    pack.SetCell_elapsed_time(25 * 61 + 3);
    EXPECT_EQ(pack.Cell_elapsed_time(), 25u * 61 + 3);
    EXPECT_EQ((std::vector<std::uint8_t>(&pack.PCI()[24], &pack.PCI()[28])),
              (std::vector<std::uint8_t>{0x00, 0x01, 0x01, 0x43}));
    EXPECT_TRUE(std::equal(&pack.PCI()[24], &pack.PCI()[28], &pack.DSI()[28]));

    // The status field is two bits wide: 6 is binary 110, of which 10 remains, so the low byte
    // reads 2.
    pack.SetHighlight_status(6);
    EXPECT_EQ(pack.PCI()[96], 0x00);
    EXPECT_EQ(pack.PCI()[97], 0x02);

    // The group count and the type of group 1 share a byte: count 3 above type 6 gives 0x36.
    pack.SetNumber_of_button_group(3);
    pack.Setbutton_group_1_type(6);
    EXPECT_EQ(pack.PCI()[110], 0x36);
    // 0x1F loses its top bit and fills the upper half of the byte with F; type 4 takes the lower
    // half, giving 0xF4.
    pack.Setbutton_group_2_type(0x1F);
    pack.Setbutton_group_3_type(4);
    EXPECT_EQ(pack.PCI()[111], 0xF4);

    // Schemes take 8 bytes each from byte 118 and hold two entries per byte, so entry 3 of scheme
    // 2 is the low half of byte 118 + 16 + 1. 0x1A is cut to its low nibble and the upper half
    // stays 0.
    pack.setbutton_color_information_table(2, 3, 0x1A);
    EXPECT_EQ(pack.PCI()[118 + 16 + 1], 0x0A);
    EXPECT_EQ(pack.getbutton_color_information_table(2, 3), 0xA);

    // Index 33 wraps round the 32 operations and reaches the same bit as index 1.
    pack.SetPUop_bit(33, true); // bit 1 of the first stored byte
    EXPECT_EQ(pack.PCI()[8], 0x02);
    EXPECT_TRUE(pack.GetPUop_bit(1));
    pack.setbnc_auto_action(0, 0x40); // only the low 6 bits count
    EXPECT_FALSE(pack.getbnc_auto_action(0));
    pack.setbnc_auto_action(0, 1);
    EXPECT_TRUE(pack.getbnc_auto_action(0));
    // A neighbouring button's number has six bits, so 0xFF reads back as 0x3F.
    pack.setbnc_select_up(0, 0xFF);
    EXPECT_EQ(pack.getbnc_select_up(0), 0x3F);
}

// Each index tried here lies just or far outside its table: buttons run from 0 to 35, colour
// schemes from 0 to 2, audio offsets from 0 to 7 and sub-picture offsets from 0 to 31.
TEST(NavPack, IndicesOutsideTheTablesReadZeroAndWriteNothing) {
    TMPEG2_Nav_Pack filled;
    // Non-zero bytes in both packets let a stray write that clears something show up as well as
    // one that sets it.
    std::fill(filled.Sl_Coli_ptr().begin(), filled.Sl_Coli_ptr().end(), 0x5A);
    filled.SetPTM_of_Last_Gop_In_Vob(0xA5A5A5A5);
    const TPCI_Packet pciBefore = filled.PCI();
    const TDSI_Packet dsiBefore = filled.DSI();

    // getbnc_command_ptr still hands out something writable for button 50; a store through it must
    // reach neither packet.
    const std::function<void(TMPEG2_Nav_Pack&)> writes[] = {
        [](TMPEG2_Nav_Pack& p) { p.setbnc_starting_x_pos(36, 0x3FF); },
        [](TMPEG2_Nav_Pack& p) { p.setbnc_ending_y_pos(63, 0x3FF); },
        [](TMPEG2_Nav_Pack& p) { p.setbnc_starting_y_pos(-1, 0x3FF); },
        [](TMPEG2_Nav_Pack& p) { p.setbnc_button_color_table(36, 3); },
        [](TMPEG2_Nav_Pack& p) { p.setbnc_auto_action(40, 1); },
        [](TMPEG2_Nav_Pack& p) { p.setbnc_select_right(64, 9); },
        [](TMPEG2_Nav_Pack& p) {
            p.Setbnc_command(36, TVmCommand{1, 2, 3, 4, 5, 6, 7, 8});
        },
        [](TMPEG2_Nav_Pack& p) { p.getbnc_command_ptr(50)[0] = 0x77; },
        [](TMPEG2_Nav_Pack& p) { p.setbutton_color_information_table(3, 0, 0xF); },
        [](TMPEG2_Nav_Pack& p) { p.SetOffsetToAudio(8, 0xFFFF); },
        [](TMPEG2_Nav_Pack& p) { p.SetOffsetToAudio(-1, 0xFFFF); },
        [](TMPEG2_Nav_Pack& p) { p.SetOffsetToSubT(32, 0xFFFFFFFF); },
    };
    for (std::size_t i = 0; i < std::size(writes); ++i) {
        // Each write gets a fresh copy, so a failure belongs to the index it reports and not to an
        // earlier write.
        TMPEG2_Nav_Pack pack = filled;
        writes[i](pack);
        EXPECT_EQ(pack.PCI(), pciBefore) << "write " << i;
        EXPECT_EQ(pack.DSI(), dsiBefore) << "write " << i;
    }

    TMPEG2_Nav_Pack ones;
    ones.SetDefaults();
    // The valid slots are filled with non-zero values first. A read past the end that slipped into
    // a neighbouring entry would then return something other than 0.
    for (int b = 0; b < kNavButtonCount; ++b) {
        ones.setbnc_ending_x_pos(b, 0x3FF);
        ones.setbnc_starting_y_pos(b, 0x3FF);
        ones.Setbnc_command(b, TVmCommand{9, 9, 9, 9, 9, 9, 9, 9});
    }
    for (int i = 0; i < 8; ++i)
        ones.SetOffsetToAudio(i, 0xFFFF);
    for (int i = 0; i < 32; ++i)
        ones.SetOffsetToSubT(i, 0xFFFFFFFF);
    // The pointer variant must read 0 too, although a pack above had 0x77 stored through an
    // out-of-range pointer.
    for (const int b : {-1, 36, 63, 64}) {
        EXPECT_EQ(ones.getbnc_ending_x_pos(b), 0) << b;
        EXPECT_EQ(ones.getbnc_starting_y_pos(b), 0) << b;
        EXPECT_EQ(ones.Getbnc_command(b), TVmCommand{}) << b;
        EXPECT_EQ(ones.getbnc_command_ptr(b)[0], 0) << b;
        EXPECT_EQ(ones.getbnc_select_left(b), 0) << b;
    }
    EXPECT_EQ(ones.getbutton_color_information_table(3, 0), 0);
    EXPECT_EQ(ones.GetOffsetToAudio(8), 0);
    EXPECT_EQ(ones.GetOffsetToSubT(32), 0u);
    EXPECT_EQ(ones.GetOffsetToSubT(-1), 0u);
}

// Gives both packets as they would stand on disc, so two packs can be compared whole. The vector
// is sized first because the fixed-size span needs exactly that many bytes behind it.
std::vector<std::uint8_t> SavedNavPackets(const TMPEG2_Nav_Pack& pack) {
    std::vector<std::uint8_t> bytes(kNavPacketsSize);
    pack.SaveToMem(std::span<std::uint8_t, kNavPacketsSize>(bytes.data(), kNavPacketsSize));
    return bytes;
}

TEST(NavPack, LoadsFromAStreamAndEndsCleanlyOnBadOnes) {
    TMPEG2_Nav_Pack source;
    source.SetLba(77);
    source.SetSCR(1234);
    source.SetOffsetToSubT(31, 0xCAFEBABE);
    const std::vector<std::uint8_t> packets = SavedNavPackets(source);

    // A whole pack, through SaveToStream as well.
    DvdMemoryStream written;
    EXPECT_EQ(source.SaveToStream(written), 2010);
    EXPECT_EQ(written.data(), packets);
    DvdMemoryStream whole(packets);
    // Loading starts at the length field, just past the 4-byte start code. The answer leaves out
    // those 2 length bytes: 980 for the PCI with its id, 6 for the second packet's start code and
    // length and 1018 for the DSI with its id make 2004, while the stream moves 2006 bytes to
    // 2010.
    whole.SetPosition(4);
    TMPEG2_Nav_Pack loaded;
    EXPECT_EQ(loaded.LoadFromStream(whole), 2004);
    EXPECT_EQ(whole.Position(), 2010);
    EXPECT_EQ(SavedNavPackets(loaded), packets);
    EXPECT_EQ(loaded.PCISize(), 980);
    EXPECT_EQ(loaded.DSISize(), 1018);
    EXPECT_EQ(loaded.SubStreamID(), 1);

    // The second packet is not private stream 2: the DSI stays, the stream stands at it.
    std::vector<std::uint8_t> videoNext(packets.begin(), packets.begin() + 986);
    // The first 986 bytes are the complete PCI packet; what follows opens a video packet, stream
    // id 0xE0.
    videoNext.insert(videoNext.end(), {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00});
    DvdMemoryStream noDsi(videoNext);
    noDsi.SetPosition(4);
    TMPEG2_Nav_Pack kept = loaded;
    // 999 differs from the 1234 of the loaded pack and from 0, so reading it back shows that the
    // DSI was neither replaced nor cleared.
    kept.SetSCR(999);
    EXPECT_EQ(kept.LoadFromStream(noDsi), 980);
    // The start code that was looked at is not consumed, so the caller can go on reading at the
    // video packet.
    EXPECT_EQ(noDsi.Position(), 986);
    EXPECT_EQ(kept.SCR(), 999u);

    // Empty packets answer 2.
    DvdMemoryStream empty(std::vector<std::uint8_t>{0x00, 0x00});
    // The two bytes are a length of 0: there is nothing to load, and only the length field is
    // counted.
    EXPECT_EQ(kept.LoadFromStream(empty), 2);

    // Packs cut short anywhere answer 0 and keep nothing of the previous pack.
    for (const std::size_t cut : {5, 500, 990, 1500}) {
        // The cuts fall in the first length field (5), inside the PCI (500), after the second
        // start code but before its length (990) and inside the DSI (1500).
        DvdMemoryStream shortStream(
            std::vector<std::uint8_t>(packets.begin(), packets.begin() + cut));
        shortStream.SetPosition(4);
        // The pack starts out with values the stream does not hold, so whatever survives from
        // before the load is noticed.
        TMPEG2_Nav_Pack pack = loaded;
        pack.SetLba(0xFFFFFFFF);
        pack.SetOffsetToAudio(0, 0xFFFF);
        EXPECT_EQ(pack.LoadFromStream(shortStream), 0) << cut;
        // The sector number fills bytes 7 to 10. The three longer cuts contain it and it is
        // loaded, whereas the cut at 5 ends before it and must leave 0.
        if (cut > 11) {
            EXPECT_EQ(pack.Lba(), 77u) << cut;
        }
        EXPECT_EQ(pack.GetOffsetToAudio(0), 0) << cut;
        EXPECT_EQ(pack.GetOffsetToSubT(31), 0u) << cut;
        if (cut <= 11) {
            EXPECT_EQ(pack.Lba(), 0u) << cut;
        }
    }
}

// Whether `vob` is not one of the files `read` so far, which it joins: discs built over
// another disc's cells link its VOBs, whose packs show nothing new.
bool FirstReading(std::vector<std::filesystem::path>& read, const std::filesystem::path& vob) {
    // equivalent compares the files themselves and not their names, so a hard link in another
    // disc's folder counts as already read.
    if (std::ranges::any_of(read, [&](const std::filesystem::path& earlier) {
            return std::filesystem::equivalent(earlier, vob);
        }))
        return false;
    read.push_back(vob);
    return true;
}

TEST(NavPack, AuthoredPacksReadAsLibdvdreadReadsThem) {
    // The list outlives the loop over the discs, which is what lets a VOB shared between two of
    // them be skipped the second time.
    std::vector<std::filesystem::path> read;
    for (const testing::DvdFixture& dvd : testing::AuthoredDvds()) {
        for (const auto& entry : std::filesystem::directory_iterator(dvd.folder)) {
            // FirstReading adds to the list, so the extension is tested first and other files
            // never enter it.
            if (entry.path().extension() != ".VOB" || !FirstReading(read, entry.path())) continue;
            const std::vector<std::uint8_t> vob = testing::ReadVobFile(entry.path());
            const std::vector<std::uint32_t> navs = testing::NavPackSectors(vob);
            EXPECT_FALSE(navs.empty()) << entry.path();
            DvdMemoryStream stream(vob);
            for (const std::uint32_t sector : navs) {
                SCOPED_TRACE(entry.path().string() + " sector " + std::to_string(sector));
                // 38 bytes of pack and system headers and the 4-byte start code come before the
                // length field that loading begins at.
                stream.SetPosition(sector * 2048 + 42);
                TMPEG2_Nav_Pack pack;
                EXPECT_EQ(pack.LoadFromStream(stream), 2004);
                const std::uint8_t* bytes = &vob[sector * 2048];
                testing::ExpectNavPackAsLibdvdread(pack, bytes);
                // Saving must give back all 2010 bytes from offset 38 to the sector's end, so bits
                // that no accessor exposes have to survive the round trip too.
                EXPECT_EQ(SavedNavPackets(pack),
                          std::vector<std::uint8_t>(bytes + 38, bytes + 2048));
            }
        }
    }
}

TEST(NavPack, PacksFilledThroughEverySetterReadBackInLibdvdread) {
    TMPEG2_Nav_Pack pack;
    // The rate comes before the elapsed time, whose stored digits depend on it.
    pack.SetFps(30);
    pack.SetLba(4321);
    pack.SetSCR(5555);
    pack.SetVobu_Start_Presentation_time(90000);
    pack.SetVobu_End_Presentation_time(135000);
    pack.SetVobu_End_PTM_seq_end(134000);
    // 1 hour, 62 seconds and 7 frames at 30: 108000 + 1860 + 7 = 109867, the eltm in the line
    // expected below.
    pack.SetCell_elapsed_time(30 * 3600 + 30 * 62 + 7);
    pack.SetPUops(0x00A50003);
    pack.SetPUop_bit(31, true);
    pack.Setvobu_end_address(20);
    pack.Setvobu_first_ref_frame_end_block(3);
    pack.Setvobu_second_ref_frame_end_block(6);
    pack.Setvobu_third_ref_frame_end_block(9);
    pack.Setvobu_vob_id(2);
    pack.Setvobu_cell_id(3);
    pack.SetPTM_of_First_Gop_In_Vob(3600);
    pack.SetPTM_of_Last_Gop_In_Vob(900000);
    pack.SetHighlight_status(1);
    pack.SetHighlight_start_time(90000);
    pack.SetHighlight_end_time(0xFFFFFFFF);
    pack.SetButton_selection_end_time(0xFFFFFFFF);
    pack.SetNumber_of_button_group(1);
    pack.Setbutton_group_1_type(1);
    pack.Setstarting_button_number(1);
    pack.Setnumber_of_buttons(36);
    pack.Setnumber_of_numerically_selected_buttons(36);
    pack.Setforce_select_button_number(2);
    pack.Setforce_action_button_number(0);
    for (unsigned scheme = 0; scheme < 3; ++scheme)
        for (unsigned i = 0; i < 16; ++i)
            pack.setbutton_color_information_table(scheme, i,
                                                   static_cast<std::uint8_t>(scheme + i));
    for (int b = 0; b < kNavButtonCount; ++b) {
        pack.setbnc_button_color_table(b, static_cast<std::uint8_t>(b % 3 + 1));
        // The coordinates differ from button to button, so a wrong stride shows. The largest, 10 *
        // 35 + 300 = 650, still fits ten bits.
        pack.setbnc_starting_x_pos(b, static_cast<std::uint16_t>(10 * b));
        pack.setbnc_ending_x_pos(b, static_cast<std::uint16_t>(10 * b + 300));
        pack.setbnc_starting_y_pos(b, static_cast<std::uint16_t>(15 * b + 1));
        pack.setbnc_ending_y_pos(b, static_cast<std::uint16_t>(15 * b + 9));
        pack.setbnc_auto_action(b, b % 2);
        // Buttons are numbered from 1 in the links but from 0 in the table, and both directions
        // wrap: up from entry 0 is button 36, down from entry 35 is button 1.
        pack.setbnc_select_up(b, static_cast<std::uint8_t>((b + 35) % 36 + 1));
        pack.setbnc_select_down(b, static_cast<std::uint8_t>((b + 1) % 36 + 1));
        pack.setbnc_select_left(b, static_cast<std::uint8_t>(b + 1));
        pack.setbnc_select_right(b, static_cast<std::uint8_t>(36 - b));
        pack.Setbnc_command(
            b, TVmCommand{0x30, 0x06, 0x00, static_cast<std::uint8_t>(b), 0x00, 0x01, 0x00, 0x00});
    }
    for (int i = 0; i < 8; ++i)
        pack.SetOffsetToAudio(i, static_cast<std::uint16_t>(i + 1));
    for (int i = 0; i < 32; ++i)
        pack.SetOffsetToSubT(i, static_cast<std::uint32_t>(0x80000000u | i));
    // The 21 words of each table hold different values. The last forward word, 100 + 20 = 0x78, is
    // next_vobu and the first backward word, 200 = 0xC8, is prev_vobu; both appear in the line
    // expected below.
    for (int i = 0; i < 21; ++i) {
        StoreBE32(&pack.sri_nvwv_ptr()[4 * i], 0x80000000u | static_cast<std::uint32_t>(100 + i));
        StoreBE32(&pack.sri_pv_ptr()[4 * i], 0x80000000u | static_cast<std::uint32_t>(200 + i));
    }

    std::array<std::uint8_t, 2048> sector{};
    ByteWriter cursor(sector);
    std::uint64_t scr = 0;
    // The two headers fill bytes 0 to 37 in this order, so the packets start at 38 and the 2010
    // bytes end exactly at 2048.
    WritePackHeader(cursor, scr);
    WriteSystemHeader(cursor);
    pack.SaveToMem(std::span(sector).subspan<38, kNavPacketsSize>());
    testing::ExpectNavPackAsLibdvdread(pack, sector.data());
    // libdvdread's reading against the values set, where the accessors could agree in error.
    EXPECT_EQ(testing::NavLineFromLibdvdread(0, sector.data()),
              "sector 0 lbn 4321 scr 5555 ptm 90000-135000 eltm 109867 vob 2 cell 3 vobu_ea 20 "
              "next 0x80000078 prev 0x800000c8 buttons 36");
    EXPECT_EQ(pack.getbnc_starting_x_pos(35), 350);
    EXPECT_EQ(pack.getbnc_ending_y_pos(35), 15 * 35 + 9);
    EXPECT_EQ(pack.getbnc_select_up(0), 36);
}

TEST(NavPack, DvdtoolPrintsWhatLibdvdreadReads) {
#ifndef PELVOR_DVDTOOL
    GTEST_SKIP() << "pelvor-dvdtool is not built in this tree";
#else
    std::vector<std::filesystem::path> read;
    for (const testing::DvdFixture& dvd : testing::AuthoredDvds()) {
        // Only the first title VOB of a disc is compared, and front() needs each fixture to have
        // one.
        const auto vobFile = testing::TitleVobFiles(dvd.folder).front();
        if (!FirstReading(read, vobFile)) continue;
        const std::vector<std::uint8_t> vob = testing::ReadVobFile(vobFile);
        std::string expected;
        for (const std::uint32_t sector : testing::NavPackSectors(vob))
            expected += testing::NavLineFromLibdvdread(sector, &vob[sector * 2048]) + "\n";
        // Starts at a failing value, so a status that was never filled in cannot pass for success.
        int status = -1;
        EXPECT_EQ(testing::CommandOutput(
                      std::string(PELVOR_DVDTOOL) + " nav '" + vobFile.string() + "'", &status),
                  expected)
            << dvd.name;
        EXPECT_EQ(status, 0);
    }
#endif
}

} // namespace nav_pack_test
} // namespace pelvor
