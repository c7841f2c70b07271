/*
 * Reads the NAV packs of VOB bytes through libdvdread, so that our own pack model can be held
 * against an independent reading. NavPackSectors finds the packs and ReadPeerPacks decodes the PCI
 * and DSI of one of them. On these rest a list of VOBU extents, a field-by-field comparison with a
 * TMPEG2_Nav_Pack and a printed line. A sector pointer handed in must have 2048 readable bytes
 * behind it. No state is kept between calls.
 */
#include "nav_pack_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "foundation/byte_order.h"
#include "tools/dvdtool/nav_pack_line.h"

extern "C" {
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
}

namespace pelvor::testing {
namespace {

// 14 bytes of pack header, 24 of system header, 6 of PES header and the sub-stream id make 45, or
// 0x2D. The PCI takes 979 bytes up to 1024, and another 7 bytes of headers put the DSI at 1031, or
// 0x407.
constexpr std::size_t kPeerPciStart = 0x2D;  // after pack, system and PES headers and sub-stream id
constexpr std::size_t kPeerDsiStart = 0x407; // after the PCI packet and the DSI's headers

// Each half of the byte is one decimal digit: 0x59 gives 5 * 10 + 9 = 59.
unsigned PeerBcd(std::uint8_t v) {
    return (v >> 4) * 10 + (v & 15);
}

// The top two bits of frame_u hold the rate and the low six the frame in BCD; rate bits of 01 mean
// 25, and the rest count as 30. The bytes 00 01 01 43 are 61 seconds and 3 frames at 25, so 61 *
// 25 + 3 = 1528.
std::uint32_t PeerElapsedFrames(const dvd_time_t& t) {
    const unsigned fps = (t.frame_u & 0xC0) == 0x40 ? 25 : 30;
    return ((PeerBcd(t.hour) * 60 + PeerBcd(t.minute)) * 60 + PeerBcd(t.second)) * fps +
           PeerBcd(t.frame_u & 0x3F);
}

// libdvdread's readers take a non-const buffer, so they work on a copy and the caller's sector
// stays as it was.
void ReadPeerPacks(const std::uint8_t* sector, pci_t& pci, dsi_t& dsi) {
    std::array<std::uint8_t, 2048> copy;
    std::copy_n(sector, copy.size(), copy.begin());
    navRead_PCI(&pci, copy.data() + kPeerPciStart);
    navRead_DSI(&dsi, copy.data() + kPeerDsiStart);
}

} // namespace

// Stops at the first gap: with parts 1, 2 and 4 present it returns 1 and 2, and without part 1 the
// list is empty.
std::vector<std::filesystem::path> TitleVobFiles(const std::filesystem::path& videoTs) {
    std::vector<std::filesystem::path> files;
    for (int part = 1; part <= 9; ++part) {
        const auto file = videoTs / ("VTS_01_" + std::to_string(part) + ".VOB");
        if (!std::filesystem::exists(file)) break;
        files.push_back(file);
    }
    return files;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadVobFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint32_t> NavPackSectors(const std::vector<std::uint8_t>& vob) {
    std::vector<std::uint32_t> sectors;
    // A NAV pack has a pack header at 0, a private stream 2 packet (0x1BF) at 38 and sub-stream id
    // 0, the PCI, at 44. The bound keeps these reads inside the vector and leaves out a partial
    // sector at the end.
    for (std::size_t at = 0; at + 2048 <= vob.size(); at += 2048)
        if (LoadBE32(&vob[at]) == 0x1BA && LoadBE32(&vob[at + 38]) == 0x1BF && vob[at + 44] == 0)
            sectors.push_back(static_cast<std::uint32_t>(at / 2048));
    return sectors;
}

std::vector<PeerVobu> PeerVobus(const std::vector<std::uint8_t>& vob) {
    std::vector<PeerVobu> vobus;
    for (const std::uint32_t sector : NavPackSectors(vob)) {
        pci_t pci;
        dsi_t dsi;
        ReadPeerPacks(&vob[std::size_t(sector) * 2048], pci, dsi);
        // The end address counts from the NAV pack itself: a pack in sector 100 with vobu_ea 20
        // gives last sector 120.
        vobus.push_back({sector, sector + dsi.dsi_gi.vobu_ea, dsi.dsi_gi.vobu_c_idn,
                         pci.pci_gi.vobu_s_ptm, pci.pci_gi.vobu_e_ptm});
    }
    return vobus;
}

// The checks are EXPECTs, so one wrong field does not hide the ones after it.
void ExpectNavPackAsLibdvdread(TMPEG2_Nav_Pack& ours, const std::uint8_t* sector) {
    pci_t pci;
    dsi_t dsi;
    ReadPeerPacks(sector, pci, dsi);
    const pci_gi_t& gi = pci.pci_gi;
    EXPECT_EQ(ours.Lba(), gi.nv_pck_lbn);
    EXPECT_EQ(ours.Vobu_Start_Presentation_time(), gi.vobu_s_ptm);
    EXPECT_EQ(ours.Vobu_End_Presentation_time(), gi.vobu_e_ptm);
    EXPECT_EQ(ours.Vobu_End_PTM_seq_end(), gi.vobu_se_e_ptm);
    EXPECT_EQ(ours.Cell_elapsed_time(), PeerElapsedFrames(gi.e_eltm));
    // Bits count in memory order: the last stored byte holds operations 0-7.
    EXPECT_EQ(ours.GetPUop_bit(24), gi.vobu_uop_ctl.title_or_time_play);
    EXPECT_EQ(ours.GetPUop_bit(25), gi.vobu_uop_ctl.chapter_search_or_play);
    EXPECT_EQ(ours.GetPUop_bit(0), gi.vobu_uop_ctl.video_pres_mode_change);
    EXPECT_EQ(ours.GetPUop_bit(8), gi.vobu_uop_ctl.resume);
    EXPECT_EQ(ours.GetPUop_bit(31), gi.vobu_uop_ctl.next_pg_search);

    const hl_gi_t& hl = pci.hli.hl_gi;
    EXPECT_EQ(ours.Highlight_status(), hl.hli_ss);
    EXPECT_EQ(ours.Highlight_start_time(), hl.hli_s_ptm);
    EXPECT_EQ(ours.Highlight_end_time(), hl.hli_e_ptm);
    EXPECT_EQ(ours.Button_selection_end_time(), hl.btn_se_e_ptm);
    EXPECT_EQ(ours.Number_of_button_group(), hl.btngr_ns);
    EXPECT_EQ(ours.button_group_1_type(), hl.btngr1_dsp_ty);
    EXPECT_EQ(ours.button_group_2_type(), hl.btngr2_dsp_ty);
    EXPECT_EQ(ours.button_group_3_type(), hl.btngr3_dsp_ty);
    EXPECT_EQ(ours.starting_button_number(), hl.btn_ofn);
    EXPECT_EQ(ours.number_of_buttons(), hl.btn_ns);
    EXPECT_EQ(ours.number_of_numerically_selected_buttons(), hl.nsl_btn_ns);
    EXPECT_EQ(ours.force_select_button_number(), hl.fosl_btnn);
    EXPECT_EQ(ours.force_action_button_number(), hl.foac_btnn);
    for (unsigned scheme = 0; scheme < 3; ++scheme)
        for (unsigned half = 0; half < 2; ++half) {
            // A scheme is 16 nibbles, which libdvdread holds as two 32-bit words with the first
            // nibble on top: nibbles 0 to 7 in order make 0x01234567.
            std::uint32_t word = 0;
            for (unsigned nibble = 0; nibble < 8; ++nibble)
                word =
                    word << 4 | ours.getbutton_color_information_table(scheme, half * 8 + nibble);
            EXPECT_EQ(word, pci.hli.btn_colit.btn_coli[scheme][half]) << scheme;
        }
    for (int b = 0; b < kNavButtonCount; ++b) {
        const btni_t& peer = pci.hli.btnit[b];
        EXPECT_EQ(ours.getbnc_button_color_table(b), peer.btn_coln) << b;
        EXPECT_EQ(ours.getbnc_starting_x_pos(b), peer.x_start) << b;
        EXPECT_EQ(ours.getbnc_ending_x_pos(b), peer.x_end) << b;
        EXPECT_EQ(ours.getbnc_starting_y_pos(b), peer.y_start) << b;
        EXPECT_EQ(ours.getbnc_ending_y_pos(b), peer.y_end) << b;
        // Our accessor answers a bool, so only the peer's mode 1 counts as automatic action.
        EXPECT_EQ(ours.getbnc_auto_action(b), peer.auto_action_mode == 1) << b;
        EXPECT_EQ(ours.getbnc_select_up(b), peer.up) << b;
        EXPECT_EQ(ours.getbnc_select_down(b), peer.down) << b;
        EXPECT_EQ(ours.getbnc_select_left(b), peer.left) << b;
        EXPECT_EQ(ours.getbnc_select_right(b), peer.right) << b;
        const TVmCommand command = ours.Getbnc_command(b);
        EXPECT_TRUE(std::equal(command.begin(), command.end(), peer.cmd.bytes)) << b;
    }

    const dsi_gi_t& dgi = dsi.dsi_gi;
    EXPECT_EQ(ours.SCR(), dgi.nv_pck_scr);
    // The DSI keeps its own copy of the pack's sector number, which Lba() was not compared with
    // above.
    EXPECT_EQ(LoadBE32(&ours.DSI()[4]), dgi.nv_pck_lbn);
    EXPECT_EQ(ours.vobu_end_address(), dgi.vobu_ea);
    EXPECT_EQ(ours.vobu_first_ref_frame_end_block(), dgi.vobu_1stref_ea);
    EXPECT_EQ(ours.vobu_second_ref_frame_end_block(), dgi.vobu_2ndref_ea);
    EXPECT_EQ(ours.vobu_third_ref_frame_end_block(), dgi.vobu_3rdref_ea);
    EXPECT_EQ(ours.vobu_vob_id(), dgi.vobu_vob_idn);
    EXPECT_EQ(ours.vobu_cell_id(), dgi.vobu_c_idn);
    // Both sides are libdvdread's here: the elapsed time is stored in PCI and DSI, and the two
    // copies must agree.
    EXPECT_EQ(PeerElapsedFrames(dgi.c_eltm), PeerElapsedFrames(gi.e_eltm));
    EXPECT_EQ(ours.PTM_of_First_Gop_In_Vob(), dsi.sml_pbi.vob_v_s_s_ptm);
    EXPECT_EQ(ours.PTM_of_Last_Gop_In_Vob(), dsi.sml_pbi.vob_v_e_e_ptm);
    const auto forward = ours.sri_nvwv_ptr();
    const auto backward = ours.sri_pv_ptr();
    // Each search table is 21 big-endian words. The forward one runs next_video, 19 steps,
    // next_vobu; the backward one is mirrored, with prev_vobu first and prev_video last at byte
    // 80.
    EXPECT_EQ(LoadBE32(&forward[0]), dsi.vobu_sri.next_video);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(LoadBE32(&forward[4 + 4 * i]), dsi.vobu_sri.fwda[i]) << i;
        EXPECT_EQ(LoadBE32(&backward[4 + 4 * i]), dsi.vobu_sri.bwda[i]) << i;
    }
    EXPECT_EQ(LoadBE32(&forward[80]), dsi.vobu_sri.next_vobu);
    EXPECT_EQ(LoadBE32(&backward[0]), dsi.vobu_sri.prev_vobu);
    EXPECT_EQ(LoadBE32(&backward[80]), dsi.vobu_sri.prev_video);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ours.GetOffsetToAudio(i), dsi.synci.a_synca[i]) << i;
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(ours.GetOffsetToSubT(i), dsi.synci.sp_synca[i]) << i;
}

std::string NavLineFromLibdvdread(std::uint32_t sectorNumber, const std::uint8_t* sector) {
    pci_t pci;
    dsi_t dsi;
    ReadPeerPacks(sector, pci, dsi);
    // The fields are filled by position, so their order must match the struct that
    // FormatNavPackLine takes. The sector number is only passed on, not checked against the pack's
    // own.
    return FormatNavPackLine({sectorNumber, pci.pci_gi.nv_pck_lbn, dsi.dsi_gi.nv_pck_scr,
                              pci.pci_gi.vobu_s_ptm, pci.pci_gi.vobu_e_ptm,
                              PeerElapsedFrames(pci.pci_gi.e_eltm), dsi.dsi_gi.vobu_vob_idn,
                              dsi.dsi_gi.vobu_c_idn, dsi.dsi_gi.vobu_ea, dsi.vobu_sri.next_vobu,
                              dsi.vobu_sri.prev_vobu, pci.hli.hl_gi.btn_ns});
}

} // namespace pelvor::testing
