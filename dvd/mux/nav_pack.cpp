/*
 * Keeps the two packets of a navigation pack as raw byte arrays and converts single fields on
 * demand, so saving and loading copy the packets without building or parsing a structure. Plain
 * words go through the big-endian helpers, while packed fields are read, masked and written back
 * so that their neighbours in the same byte survive. Button accessors meet in one range check and
 * one offset formula. Some values lie in both packets and have to be set through the method that
 * writes both. Loading walks the stream in a fixed order, PCI then DSI, and the caller must
 * already have consumed the first start code.
 */
#include "dvd/mux/nav_pack.h"

#include <algorithm>

#include "dvd/ifo/ifo_part.h"
#include "foundation/byte_order.h"

namespace pelvor {
namespace {

// The button table starts where the colour table ends, 118 + 3 * 8 = 142, and its 36 entries of 18
// bytes end at 790, inside the 979-byte PCI packet.
constexpr std::size_t kNavButtonTable = 142;
constexpr std::size_t kNavButtonEntrySize = 18;
constexpr std::size_t kNavButtonCommand = 10;
constexpr std::size_t kNavColourTable = 118;
constexpr int kNavColourSchemes = 3;
constexpr std::size_t kPciElapsedTime = 24;
constexpr std::size_t kDsiElapsedTime = 28;
constexpr std::size_t kDsiAudioOffsets = 402;
// Follows the eight 16-bit audio offsets directly: 402 + 8 * 2 = 418.
constexpr std::size_t kDsiSubPictureOffsets = 418;
constexpr int kNavAudioStreams = 8;
constexpr int kNavSubPictureStreams = 32;

// Start code of private stream 2, its PES length and the sub-stream id of each packet.
constexpr std::array<std::uint8_t, 7> kPciPacketHead = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x00};
// The length field counts the sub-stream id as well as the packet, here 1 + 1017 = 1018 = 0x03FA,
// so it has to change together with kDsiPacketSize.
constexpr std::array<std::uint8_t, 7> kDsiPacketHead = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA, 0x01};

bool NavButtonInRange(int Button) {
    return Button >= 0 && Button < kNavButtonCount;
}

// Does no range check, so callers test NavButtonInRange first. Button 2's command, for example,
// lies at 142 + 2 * 18 + 10 = 188.
std::size_t NavButtonOffset(int Button, std::size_t at) {
    return kNavButtonTable + kNavButtonEntrySize * static_cast<std::size_t>(Button) + at;
}

// Reads up to Count bytes, however many calls the stream needs; answers what came.
std::size_t ReadNavBytes(TStream& Stream, std::uint8_t* Dest, std::size_t Count) {
    std::size_t got = 0;
    while (got < Count) {
        const std::int32_t n = Stream.Read(Dest + got, static_cast<std::int32_t>(Count - got));
        // Zero and negative results both end the loop; without this it would spin at the end of
        // the stream, and a negative count would wrap when added to the unsigned total.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Fills a packet from the stream; a packet cut short keeps zeros, not older bytes, past the cut.
bool ReadNavPacket(TStream& Stream, std::span<std::uint8_t> Packet) {
    const std::size_t got = ReadNavBytes(Stream, Packet.data(), Packet.size());
    std::fill(Packet.begin() + static_cast<std::ptrdiff_t>(got), Packet.end(), 0);
    return got == Packet.size();
}

} // namespace

// FFps is left alone, so a frame rate chosen earlier still governs the elapsed time after a reset.
void TMPEG2_Nav_Pack::Clear() {
    FPCI.fill(0);
    FDSI.fill(0);
    FPCISize = 0;
    FDSISize = 0;
    FSubStreamID = 0;
}

// These word helpers take a byte offset into the packet and do not check it; the whole word has to
// fit, and table indices are checked by the callers.
std::uint16_t TMPEG2_Nav_Pack::Pci16(std::size_t at) const {
    return LoadBE16(&FPCI[at]);
}
std::uint32_t TMPEG2_Nav_Pack::Pci32(std::size_t at) const {
    return LoadBE32(&FPCI[at]);
}
void TMPEG2_Nav_Pack::SetPci16(std::size_t at, std::uint16_t v) {
    StoreBE16(&FPCI[at], v);
}
void TMPEG2_Nav_Pack::SetPci32(std::size_t at, std::uint32_t v) {
    StoreBE32(&FPCI[at], v);
}
std::uint16_t TMPEG2_Nav_Pack::Dsi16(std::size_t at) const {
    return LoadBE16(&FDSI[at]);
}
std::uint32_t TMPEG2_Nav_Pack::Dsi32(std::size_t at) const {
    return LoadBE32(&FDSI[at]);
}
void TMPEG2_Nav_Pack::SetDsi16(std::size_t at, std::uint16_t v) {
    StoreBE16(&FDSI[at], v);
}
void TMPEG2_Nav_Pack::SetDsi32(std::size_t at, std::uint32_t v) {
    StoreBE32(&FDSI[at], v);
}

std::uint32_t TMPEG2_Nav_Pack::Cell_elapsed_time() const {
    // The helper gets a local copy, so nothing it does with its argument can reach FFps.
    std::uint8_t fps = FFps;
    return BcdTimeToFrames(&FPCI[kPciElapsedTime], fps);
}

void TMPEG2_Nav_Pack::SetCell_elapsed_time(std::uint32_t Frames) {
    FramesToBcdTime(&FPCI[kPciElapsedTime], Frames, FFps);
    // The BCD form is made once and its four bytes copied, which keeps both packets identical; the
    // getter reads only the PCI copy.
    std::copy_n(&FPCI[kPciElapsedTime], 4, &FDSI[kDsiElapsedTime]);
}

void TMPEG2_Nav_Pack::SetLba(std::uint32_t v) {
    SetPci32(0, v);
    SetDsi32(4, v);
}

bool TMPEG2_Nav_Pack::GetPUop_bit(unsigned k) const {
    k %= 32;
    // Counts bits in memory order, unlike the big-endian word of PUops(): k = 10 is bit 2 of byte
    // 9, which is bit 18 of that word.
    return (FPCI[8 + k / 8] >> (k % 8)) & 1;
}

void TMPEG2_Nav_Pack::SetPUop_bit(unsigned k, bool On) {
    k %= 32;
    const auto bit = static_cast<std::uint8_t>(1u << (k % 8));
    FPCI[8 + k / 8] = On ? FPCI[8 + k / 8] | bit : FPCI[8 + k / 8] & ~bit;
}

void TMPEG2_Nav_Pack::SetNumber_of_button_group(std::uint8_t v) {
    FPCI[110] = static_cast<std::uint8_t>((FPCI[110] & 0x0F) | ((v & 7) << 4));
}

void TMPEG2_Nav_Pack::Setbutton_group_1_type(std::uint8_t v) {
    // Keeps only the group count in bits 4-6; bits 7 and 3 come out as zero.
    FPCI[110] = static_cast<std::uint8_t>((FPCI[110] & 0x70) | (v & 7));
}

void TMPEG2_Nav_Pack::Setbutton_group_2_type(std::uint8_t v) {
    FPCI[111] = static_cast<std::uint8_t>((FPCI[111] & 0x0F) | ((v & 15) << 4));
}

void TMPEG2_Nav_Pack::Setbutton_group_3_type(std::uint8_t v) {
    FPCI[111] = static_cast<std::uint8_t>((FPCI[111] & 0xF0) | (v & 15));
}

std::uint8_t TMPEG2_Nav_Pack::getbutton_color_information_table(unsigned Scheme,
                                                                unsigned Index) const {
    if (Scheme >= kNavColourSchemes) return 0;
    Index &= 15;
    // Two entries share a byte: scheme 1, index 5 is the low nibble of byte 118 + 8 + 2 = 128. An
    // index above 15 has already wrapped, whereas a bad scheme is refused.
    const std::uint8_t byte = FPCI[kNavColourTable + Scheme * 8 + Index / 2];
    return Index % 2 == 0 ? byte >> 4 : byte & 15;
}

void TMPEG2_Nav_Pack::setbutton_color_information_table(unsigned Scheme, unsigned Index,
                                                        std::uint8_t Value) {
    if (Scheme >= kNavColourSchemes) return;
    Index &= 15;
    std::uint8_t& byte = FPCI[kNavColourTable + Scheme * 8 + Index / 2];
    Value &= 15;
    byte = static_cast<std::uint8_t>(Index % 2 == 0 ? (byte & 0x0F) | (Value << 4)
                                                    : (byte & 0xF0) | Value);
}

std::uint8_t TMPEG2_Nav_Pack::ButtonByte(int Button, std::size_t at) const {
    return NavButtonInRange(Button) ? FPCI[NavButtonOffset(Button, at)] : 0;
}

void TMPEG2_Nav_Pack::SetButtonByte(int Button, std::size_t at, std::uint8_t v) {
    if (NavButtonInRange(Button)) FPCI[NavButtonOffset(Button, at)] = v;
}

std::uint16_t TMPEG2_Nav_Pack::ButtonCoordinate(int Button, std::size_t at, unsigned shift) const {
    if (!NavButtonInRange(Button)) return 0;
    return (LoadBE16(&FPCI[NavButtonOffset(Button, at)]) >> shift) & 0x3FF;
}

void TMPEG2_Nav_Pack::SetButtonCoordinate(int Button, std::size_t at, unsigned shift,
                                          std::uint16_t v) {
    if (!NavButtonInRange(Button)) return;
    std::uint8_t* pair = &FPCI[NavButtonOffset(Button, at)];
    // The mask limits the write to the ten coordinate bits. With shift 4 it is 0x3FF0, so the top
    // two bits of the pair (colour scheme or auto action) and the low nibble, which belongs to the
    // end coordinate's pair, are preserved. A start of 0x123 is stored as 0x1230 within that mask.
    const unsigned mask = 0x3FFu << shift;
    StoreBE16(pair, static_cast<std::uint16_t>((LoadBE16(pair) & ~mask) | ((v << shift) & mask)));
}

std::uint8_t TMPEG2_Nav_Pack::getbnc_button_color_table(int Button) const {
    return ButtonByte(Button, 0) >> 6;
}

void TMPEG2_Nav_Pack::setbnc_button_color_table(int Button, std::uint8_t Value) {
    SetButtonByte(Button, 0,
                  static_cast<std::uint8_t>((ButtonByte(Button, 0) & 0x3F) | ((Value & 3) << 6)));
}

bool TMPEG2_Nav_Pack::getbnc_auto_action(int Button) const {
    return ButtonByte(Button, 3) & 0x40;
}

void TMPEG2_Nav_Pack::setbnc_auto_action(int Button, std::uint8_t Value) {
    // Any nonzero value in the low six bits turns into the single flag 0x40; the rest of the byte
    // holds the upper bits of the starting y position and must stay.
    const std::uint8_t flag = (Value & 0x3F) != 0 ? 0x40 : 0;
    SetButtonByte(Button, 3, static_cast<std::uint8_t>((ButtonByte(Button, 3) & ~0x40) | flag));
}

std::span<std::uint8_t, 8> TMPEG2_Nav_Pack::getbnc_command_ptr(int Button) {
    if (!NavButtonInRange(Button)) {
        // Zeroed on each such call, so bytes written through an earlier out-of-range span never
        // show up as a command. In range, the span points into FPCI itself and writes change the
        // packet at once.
        FScratchCommand.fill(0);
        return FScratchCommand;
    }
    return std::span<std::uint8_t, 8>(&FPCI[NavButtonOffset(Button, kNavButtonCommand)], 8);
}

TVmCommand TMPEG2_Nav_Pack::Getbnc_command(int Button) const {
    TVmCommand command{};
    if (NavButtonInRange(Button))
        std::copy_n(&FPCI[NavButtonOffset(Button, kNavButtonCommand)], 8, command.begin());
    return command;
}

void TMPEG2_Nav_Pack::Setbnc_command(int Button, const TVmCommand& Command) {
    if (NavButtonInRange(Button))
        std::copy(Command.begin(), Command.end(),
                  &FPCI[NavButtonOffset(Button, kNavButtonCommand)]);
}

std::uint16_t TMPEG2_Nav_Pack::GetOffsetToAudio(int Index) const {
    if (Index < 0 || Index >= kNavAudioStreams) return 0;
    return Dsi16(kDsiAudioOffsets + 2 * static_cast<std::size_t>(Index));
}

void TMPEG2_Nav_Pack::SetOffsetToAudio(int Index, std::uint16_t Value) {
    if (Index < 0 || Index >= kNavAudioStreams) return;
    SetDsi16(kDsiAudioOffsets + 2 * static_cast<std::size_t>(Index), Value);
}

std::uint32_t TMPEG2_Nav_Pack::GetOffsetToSubT(int Index) const {
    if (Index < 0 || Index >= kNavSubPictureStreams) return 0;
    return Dsi32(kDsiSubPictureOffsets + 4 * static_cast<std::size_t>(Index));
}

void TMPEG2_Nav_Pack::SetOffsetToSubT(int Index, std::uint32_t Value) {
    if (Index < 0 || Index >= kNavSubPictureStreams) return;
    SetDsi32(kDsiSubPictureOffsets + 4 * static_cast<std::size_t>(Index), Value);
}

// The fixed heads supply the lengths, not FPCISize or FDSISize, so the result is 7 + 979 + 7 +
// 1017 = 2010 bytes whatever was loaded before.
int TMPEG2_Nav_Pack::SaveToMem(std::span<std::uint8_t, kNavPacketsSize> Dest) const {
    auto out = Dest.begin();
    out = std::copy(kPciPacketHead.begin(), kPciPacketHead.end(), out);
    out = std::copy(FPCI.begin(), FPCI.end(), out);
    out = std::copy(kDsiPacketHead.begin(), kDsiPacketHead.end(), out);
    std::copy(FDSI.begin(), FDSI.end(), out);
    return kNavPacketsSize;
}

int TMPEG2_Nav_Pack::SaveToStream(TStream& Stream) const {
    int total = 0;
    for (const std::span<const std::uint8_t> piece :
         {std::span<const std::uint8_t>(kPciPacketHead), std::span<const std::uint8_t>(FPCI),
          std::span<const std::uint8_t>(kDsiPacketHead), std::span<const std::uint8_t>(FDSI)}) {
        const std::int32_t n = Stream.Write(piece.data(), static_cast<std::int32_t>(piece.size()));
        // A failed piece adds nothing and the loop goes on, so only a total of 2010 means that
        // everything was written.
        if (n > 0) total += n;
    }
    return total;
}

int TMPEG2_Nav_Pack::LoadFromStream(TStream& Stream) {
    // A pack the stream ends inside leaves zeros, never the previous pack's bytes.
    const auto cutShort = [this](bool pciToo) {
        if (pciToo) FPCI.fill(0);
        FDSI.fill(0);
        return 0;
    };
    std::array<std::uint8_t, 4> head{};
    if (ReadNavBytes(Stream, head.data(), 2) < 2) {
        FPCISize = 0;
        return cutShort(true);
    }
    FPCISize = LoadBE16(head.data());
    // Taken after the two length bytes, which the returned count therefore leaves out: 980 for a
    // standard PCI packet alone, and 980 + 4 + 2 + 1 + 1017 = 2004 when a DSI packet follows.
    const std::int64_t start = Stream.Position();
    if (FPCISize == 0) return 2;
    if (ReadNavBytes(Stream, &FSubStreamID, 1) < 1) return cutShort(true);
    if (!ReadNavPacket(Stream, FPCI)) return cutShort(false);
    // Goes where the declared length ends, not where reading stopped. A standard length of 980
    // covers the id and 979 bytes, so the position stays the same; another length moves the search
    // for the next start code.
    Stream.SetPosition(start + FPCISize);

    const std::size_t got = ReadNavBytes(Stream, head.data(), 4);
    if (got == 4 && LoadBE32(head.data()) == 0x000001BF) {
        if (ReadNavBytes(Stream, head.data(), 2) < 2) return cutShort(false);
        FDSISize = LoadBE16(head.data());
        if (FDSISize == 0) return 2;
        if (ReadNavBytes(Stream, &FSubStreamID, 1) < 1) return cutShort(false);
        // ReadNavPacket has already zeroed the missing tail, so the DSI bytes that arrived and the
        // complete PCI packet are kept.
        if (!ReadNavPacket(Stream, FDSI)) return 0;
    } else {
        // Gives back exactly the bytes that were read, which may be fewer than four at the end of
        // the stream, so the caller finds whatever follows the PCI packet untouched.
        Stream.Seek(-static_cast<std::int64_t>(got), TSeekOrigin::soCurrent);
    }
    return static_cast<int>(Stream.Position() - start);
}

} // namespace pelvor
