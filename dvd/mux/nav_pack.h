// The NAV pack that opens every VOBU: its presentation control information (PCI, sub-stream
// 0: times, highlight and the 36 buttons of a menu) and data search information (DSI,
// sub-stream 1: addresses of this VOBU, its neighbours and the search table). Both packets
// are kept as the bytes that lie on the disc; the accessors convert, and an index outside
// a table reads 0 and writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dvd/mux/vm_command.h"
#include "storage/stream.h"

namespace pelvor {

constexpr std::size_t kPciPacketSize = 979;
constexpr std::size_t kDsiPacketSize = 1017;
// Both packets with their PES headers and sub-stream ids: a NAV pack is this plus the pack
// and system headers.
constexpr std::size_t kNavPacketsSize = 2010;
constexpr int kNavButtonCount = 36;

using TPCI_Packet = std::array<std::uint8_t, kPciPacketSize>;
using TDSI_Packet = std::array<std::uint8_t, kDsiPacketSize>;

class TMPEG2_Nav_Pack {
public:
    TMPEG2_Nav_Pack() { Clear(); }

    void Clear();
    void SetDefaults() { Clear(); }

    const TPCI_Packet& PCI() const { return FPCI; }
    const TDSI_Packet& DSI() const { return FDSI; }
    std::uint16_t PCISize() const { return FPCISize; }
    std::uint16_t DSISize() const { return FDSISize; }
    std::uint8_t SubStreamID() const { return FSubStreamID; }

    // Frame rate of the elapsed-time fields: 25 for anything below 26, else 30.
    std::uint8_t Fps() const { return FFps; }
    void SetFps(std::uint8_t Value) { FFps = Value < 26 ? 25 : 30; }

    // Presentation times of the VOBU, 90 kHz.
    std::uint32_t Vobu_Start_Presentation_time() const { return Pci32(12); }
    void SetVobu_Start_Presentation_time(std::uint32_t v) { SetPci32(12, v); }
    std::uint32_t Vobu_End_Presentation_time() const { return Pci32(16); }
    void SetVobu_End_Presentation_time(std::uint32_t v) { SetPci32(16, v); }
    std::uint32_t Vobu_End_PTM_seq_end() const { return Pci32(20); }
    void SetVobu_End_PTM_seq_end(std::uint32_t v) { SetPci32(20, v); }
    // This NAV pack's SCR, 90 kHz.
    std::uint32_t SCR() const { return Dsi32(0); }
    void SetSCR(std::uint32_t v) { SetDsi32(0, v); }
    // Cell elapsed time in frames of Fps, kept as BCD in both packets.
    std::uint32_t Cell_elapsed_time() const;
    void SetCell_elapsed_time(std::uint32_t Frames);
    // Sector number of this NAV pack, kept in both packets.
    std::uint32_t Lba() const { return Pci32(0); }
    void SetLba(std::uint32_t v);
    std::uint32_t PUops() const { return Pci32(8); }
    void SetPUops(std::uint32_t v) { SetPci32(8, v); }
    // Bit k (mod 32) of the stored user-operation bytes in memory order: byte k / 8, bit k % 8.
    bool GetPUop_bit(unsigned k) const;
    void SetPUop_bit(unsigned k, bool On);

    // Last sectors of the VOBU and of its first three reference pictures, relative to this pack.
    std::uint32_t vobu_end_address() const { return Dsi32(8); }
    void Setvobu_end_address(std::uint32_t v) { SetDsi32(8, v); }
    std::uint32_t vobu_first_ref_frame_end_block() const { return Dsi32(12); }
    void Setvobu_first_ref_frame_end_block(std::uint32_t v) { SetDsi32(12, v); }
    std::uint32_t vobu_second_ref_frame_end_block() const { return Dsi32(16); }
    void Setvobu_second_ref_frame_end_block(std::uint32_t v) { SetDsi32(16, v); }
    std::uint32_t vobu_third_ref_frame_end_block() const { return Dsi32(20); }
    void Setvobu_third_ref_frame_end_block(std::uint32_t v) { SetDsi32(20, v); }
    std::uint16_t vobu_vob_id() const { return Dsi16(24); }
    void Setvobu_vob_id(std::uint16_t v) { SetDsi16(24, v); }
    std::uint8_t vobu_cell_id() const { return FDSI[27]; }
    void Setvobu_cell_id(std::uint8_t v) { FDSI[27] = v; }
    // Presentation times of the VOB's first and last video pictures.
    std::uint32_t PTM_of_First_Gop_In_Vob() const { return Dsi32(44); }
    void SetPTM_of_First_Gop_In_Vob(std::uint32_t v) { SetDsi32(44, v); }
    std::uint32_t PTM_of_Last_Gop_In_Vob() const { return Dsi32(48); }
    void SetPTM_of_Last_Gop_In_Vob(std::uint32_t v) { SetDsi32(48, v); }

    // Highlight: status (low 2 bits), its times and the button groups.
    std::uint16_t Highlight_status() const { return Pci16(96); }
    void SetHighlight_status(std::uint16_t v) { SetPci16(96, v & 3); }
    std::uint32_t Highlight_start_time() const { return Pci32(98); }
    void SetHighlight_start_time(std::uint32_t v) { SetPci32(98, v); }
    std::uint32_t Highlight_end_time() const { return Pci32(102); }
    void SetHighlight_end_time(std::uint32_t v) { SetPci32(102, v); }
    std::uint32_t Button_selection_end_time() const { return Pci32(106); }
    void SetButton_selection_end_time(std::uint32_t v) { SetPci32(106, v); }
    std::uint8_t Number_of_button_group() const { return (FPCI[110] >> 4) & 3; }
    void SetNumber_of_button_group(std::uint8_t v);
    std::uint8_t button_group_1_type() const { return FPCI[110] & 7; }
    void Setbutton_group_1_type(std::uint8_t v);
    std::uint8_t button_group_2_type() const { return FPCI[111] >> 4; }
    void Setbutton_group_2_type(std::uint8_t v);
    std::uint8_t button_group_3_type() const { return FPCI[111] & 15; }
    void Setbutton_group_3_type(std::uint8_t v);
    std::uint8_t starting_button_number() const { return FPCI[112]; }
    void Setstarting_button_number(std::uint8_t v) { FPCI[112] = v; }
    std::uint8_t number_of_buttons() const { return FPCI[113]; }
    void Setnumber_of_buttons(std::uint8_t v) { FPCI[113] = v; }
    std::uint8_t number_of_numerically_selected_buttons() const { return FPCI[114]; }
    void Setnumber_of_numerically_selected_buttons(std::uint8_t v) { FPCI[114] = v; }
    std::uint8_t force_select_button_number() const { return FPCI[116]; }
    void Setforce_select_button_number(std::uint8_t v) { FPCI[116] = v; }
    std::uint8_t force_action_button_number() const { return FPCI[117]; }
    void Setforce_action_button_number(std::uint8_t v) { FPCI[117] = v; }
    // The three colour schemes: selection then action colours and contrasts, 8 bytes each.
    std::span<std::uint8_t, 24> Sl_Coli_ptr() { return std::span(FPCI).subspan<118, 24>(); }
    // Nibble `Index` (0-15) of colour scheme `Scheme` (0-2): even indices the high nibble.
    std::uint8_t getbutton_color_information_table(unsigned Scheme, unsigned Index) const;
    void setbutton_color_information_table(unsigned Scheme, unsigned Index, std::uint8_t Value);

    // Buttons 0-35: colour scheme, rectangle, auto action, neighbours and command.
    std::uint8_t getbnc_button_color_table(int Button) const;
    void setbnc_button_color_table(int Button, std::uint8_t Value);
    bool getbnc_auto_action(int Button) const;
    void setbnc_auto_action(int Button, std::uint8_t Value);
    std::uint16_t getbnc_starting_x_pos(int Button) const { return ButtonCoordinate(Button, 0, 4); }
    void setbnc_starting_x_pos(int Button, std::uint16_t v) {
        SetButtonCoordinate(Button, 0, 4, v);
    }
    std::uint16_t getbnc_ending_x_pos(int Button) const { return ButtonCoordinate(Button, 1, 0); }
    void setbnc_ending_x_pos(int Button, std::uint16_t v) { SetButtonCoordinate(Button, 1, 0, v); }
    std::uint16_t getbnc_starting_y_pos(int Button) const { return ButtonCoordinate(Button, 3, 4); }
    void setbnc_starting_y_pos(int Button, std::uint16_t v) {
        SetButtonCoordinate(Button, 3, 4, v);
    }
    std::uint16_t getbnc_ending_y_pos(int Button) const { return ButtonCoordinate(Button, 4, 0); }
    void setbnc_ending_y_pos(int Button, std::uint16_t v) { SetButtonCoordinate(Button, 4, 0, v); }
    std::uint8_t getbnc_select_up(int Button) const { return ButtonByte(Button, 6) & 0x3F; }
    void setbnc_select_up(int Button, std::uint8_t v) { SetButtonByte(Button, 6, v & 0x3F); }
    std::uint8_t getbnc_select_down(int Button) const { return ButtonByte(Button, 7) & 0x3F; }
    void setbnc_select_down(int Button, std::uint8_t v) { SetButtonByte(Button, 7, v & 0x3F); }
    std::uint8_t getbnc_select_left(int Button) const { return ButtonByte(Button, 8) & 0x3F; }
    void setbnc_select_left(int Button, std::uint8_t v) { SetButtonByte(Button, 8, v & 0x3F); }
    std::uint8_t getbnc_select_right(int Button) const { return ButtonByte(Button, 9) & 0x3F; }
    void setbnc_select_right(int Button, std::uint8_t v) { SetButtonByte(Button, 9, v & 0x3F); }
    // The button's command bytes in disc order; outside 0-35 a zeroed scratch command.
    std::span<std::uint8_t, 8> getbnc_command_ptr(int Button);
    TVmCommand Getbnc_command(int Button) const;
    void Setbnc_command(int Button, const TVmCommand& Command);

    // Distance to the first audio packet (streams 0-7) and sub-picture packet (0-31).
    std::uint16_t GetOffsetToAudio(int Index) const;
    void SetOffsetToAudio(int Index, std::uint16_t Value);
    std::uint32_t GetOffsetToSubT(int Index) const;
    void SetOffsetToSubT(int Index, std::uint32_t Value);

    // The 21 words from the next VOBU with video down to the next VOBU (forward search), and
    // the 21 from the previous VOBU to the previous VOBU with video (backward search).
    std::span<std::uint8_t, 84> sri_nvwv_ptr() { return std::span(FDSI).subspan<234, 84>(); }
    std::span<std::uint8_t, 84> sri_pv_ptr() { return std::span(FDSI).subspan<318, 84>(); }

    // Both packets with their PES headers: answers 2010.
    int SaveToMem(std::span<std::uint8_t, kNavPacketsSize> Dest) const;
    // The same bytes through a stream; answers the bytes it took.
    int SaveToStream(TStream& Stream) const;
    // Reads the PCI packet from just after its start code 00 00 01 BF and the DSI packet
    // when one follows. Answers the bytes read from the PCI length on, 2 for an empty packet
    // and 0 when the stream ends inside a packet (whose bytes past the end are then zero).
    int LoadFromStream(TStream& Stream);

private:
    std::uint16_t Pci16(std::size_t at) const;
    std::uint32_t Pci32(std::size_t at) const;
    void SetPci16(std::size_t at, std::uint16_t v);
    void SetPci32(std::size_t at, std::uint32_t v);
    std::uint16_t Dsi16(std::size_t at) const;
    std::uint32_t Dsi32(std::size_t at) const;
    void SetDsi16(std::size_t at, std::uint16_t v);
    void SetDsi32(std::size_t at, std::uint32_t v);
    std::uint8_t ButtonByte(int Button, std::size_t at) const;
    void SetButtonByte(int Button, std::size_t at, std::uint8_t v);
    // A 10-bit coordinate in the big-endian byte pair at `at`, `shift` bits up: start
    // coordinates straddle the pair, end coordinates close it.
    std::uint16_t ButtonCoordinate(int Button, std::size_t at, unsigned shift) const;
    void SetButtonCoordinate(int Button, std::size_t at, unsigned shift, std::uint16_t v);

    TPCI_Packet FPCI;
    TDSI_Packet FDSI;
    std::uint16_t FPCISize = 0;
    std::uint16_t FDSISize = 0;
    std::uint8_t FSubStreamID = 0;
    std::uint8_t FFps = 25;
    std::array<std::uint8_t, 8> FScratchCommand{};
};

} // namespace pelvor
