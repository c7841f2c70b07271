// READ TRACK INFORMATION: one track (or the track holding an address, or a session's
// first track) with its mode, its addresses and the space left in it.
#pragma once

#include "drives/pages/one_shot_read_page.h"

namespace pelvor {

class TTrackInformation : public TOneShotReadPage {
public:
    explicit TTrackInformation(TAbstractDevice* ADev);

    // Leaves the bytes past the answer zero, so a short answer never shows stale fields.
    bool ReadPage(std::span<std::uint8_t> SenseData = {}) override;

    std::int32_t LBAOrTrackNumber() const { return FLBAOrTrackNumber; }
    void SetLBAOrTrackNumber(std::int32_t value) { FLBAOrTrackNumber = value; }
    // 0: the track holding an address, 1: a track number, 2: a session number.
    std::uint8_t AddressOrNumberType() const { return FAddressOrNumberType; }
    void SetAddressOrNumberType(std::uint8_t value) { FAddressOrNumberType = value; }
    bool Open() const { return FOpen; }
    void SetOpen(bool value) { FOpen = value; }

    std::uint16_t TrackNumber() const {
        return static_cast<std::uint16_t>(Byte(32) << 8 | Byte(2));
    }
    std::uint16_t SessionNumber() const {
        return static_cast<std::uint16_t>(Byte(33) << 8 | Byte(3));
    }
    std::uint8_t TrackMode() const { return Byte(5) & 0x0F; }
    bool Copy() const { return Bit(5, 4); }
    bool Damage() const { return Bit(5, 5); }
    std::uint8_t DataMode() const { return Byte(6) & 0x0F; }
    bool FixedPacket() const { return Bit(6, 4); }
    bool Packet() const { return Bit(6, 5); }
    bool Blank() const { return Bit(6, 6); }
    bool ReservedTrack() const { return Bit(6, 7); }
    bool NWA_Valid() const { return Bit(7, 0); }
    std::int32_t TrackStartAddress() const { return Signed(8); }
    std::int32_t NewWritableAddress() const { return Signed(12); }
    std::int32_t FreeBlocks() const { return Signed(16); }
    std::int32_t FixedPacketSize() const { return Signed(20); }
    std::int32_t TrackSize() const { return Signed(24); }
    std::int32_t LastRecordedAddress() const { return Signed(28); }

protected:
    std::vector<std::uint8_t> Command() const override;
    // The data length field does not count its own two bytes.
    std::size_t ReportedSize() const override { return AnswerLengthField(0, 2); }

private:
    std::int32_t Signed(std::size_t index) const { return static_cast<std::int32_t>(DWord(index)); }

    std::int32_t FLBAOrTrackNumber = 0;
    std::uint8_t FAddressOrNumberType = 0;
    bool FOpen = false;
};

} // namespace pelvor
