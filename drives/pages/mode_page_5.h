// Mode page 05h: the write parameters, filled in and sent before writing.
#pragma once

#include <string>

#include "drives/pages/abstract_mode_page.h"

namespace pelvor {

// Field values the write set-ups send: write types, data block types and the pause (in
// frames) before a data track.
inline constexpr std::uint8_t kWritePacket = 0, kWriteTao = 1, kWriteSao = 2;
inline constexpr std::uint8_t kBlockRaw = 0, kBlockMode1 = 8;
inline constexpr std::uint16_t kDataPause = 150;

class TModePage5 : public TAbstractModePage {
public:
    explicit TModePage5(TAbstractDevice* ADev);

    // A drive that refuses the buffer under-run protection setting (or its absence) still
    // gets the other parameters: the second attempt flips BurnProof.
    bool WritePage(std::span<std::uint8_t> SenseData = {}) override;

    std::uint8_t WriteType() const { return Byte(2) & 0x0F; }
    void SetWriteType(std::uint8_t v) { SetBits(2, 0x0F, v); }
    bool WriteTest() const { return Bit(2, 4); }
    void SetWriteTest(bool v) { SetBit(2, 4, v); }
    bool BurnProof() const { return Bit(2, 6); }
    void SetBurnProof(bool v) { SetBit(2, 6, v); }
    std::uint8_t TrackMode() const { return Byte(3) & 0x0F; }
    void SetTrackMode(std::uint8_t v) { SetBits(3, 0x0F, v); }
    bool CopyBit() const { return Bit(3, 4); }
    void SetCopyBit(bool v) { SetBit(3, 4, v); }
    bool FixedPacket() const { return Bit(3, 5); }
    void SetFixedPacket(bool v) { SetBit(3, 5, v); }
    std::uint8_t Multisession() const { return Byte(3) >> 6; }
    void SetMultisession(std::uint8_t v) { SetBits(3, 0xC0, static_cast<std::uint8_t>(v << 6)); }
    std::uint8_t DataBlockType() const { return Byte(4) & 0x0F; }
    void SetDataBlockType(std::uint8_t v) { SetBits(4, 0x0F, v); }
    bool HDBurn() const { return Bit(4, 7); }
    void SetHDBurn(bool v) { SetBit(4, 7, v); }
    std::uint8_t HostAppCode() const { return Byte(7) & 0x3F; }
    void SetHostAppCode(std::uint8_t v) { SetBits(7, 0x3F, v); }
    std::uint8_t SessionFormat() const { return Byte(8); }
    void SetSessionFormat(std::uint8_t v) { SetByte(8, v); }
    std::uint32_t PacketSize() const { return DWord(10); }
    void SetPacketSize(std::uint32_t v) { SetDWord(10, v); }
    std::uint16_t AudioPauseLen() const { return Word(14); }
    void SetAudioPauseLen(std::uint16_t v) { SetWord(14, v); }

    // The media catalogue number: 13 characters, or empty when not valid.
    std::string MCM() const;
    void SetMCM(const std::string& text);
    // The ISRC: 12 characters, or empty when not valid.
    std::string ISRC() const;
    void SetISRC(const std::string& text);

    std::uint8_t GetSubHeader(std::size_t Index) const { return Index < 4 ? Byte(48 + Index) : 0; }
    void SetSubHeader(std::size_t Index, std::uint8_t Value) {
        if (Index < 4) SetByte(48 + Index, Value);
    }
};

} // namespace pelvor
