// READ DISC INFORMATION: the state of the disc as a whole (status, sessions, lead-in and
// lead-out addresses, bar code, OPC table).
#pragma once

#include <array>
#include <string>

#include "drives/media/media_profiles.h"
#include "drives/pages/abstract_mode_page.h"

namespace pelvor {

class TDiscInformation : public TAbstractModePage {
public:
    explicit TDiscInformation(TAbstractDevice* ADev);

    // Retries up to RetryMax while the drive is in transition; an answer longer than the
    // buffer (a disc with OPC table entries) is read again with its full length.
    bool ReadPage(std::span<std::uint8_t> SenseData = {}) override;
    bool WritePage(std::span<std::uint8_t> = {}) override { return false; }

    std::uint8_t DiscStatus() const { return Byte(2) & 0x03; }
    std::uint8_t StateOfLastSession() const { return Byte(2) >> 2 & 0x03; }
    bool Erasable() const { return Bit(2, 4); }
    std::uint8_t NumberOfFirstTrackOnDisc() const { return Byte(3); }
    std::uint8_t NumberOfSessions() const { return Byte(4); }
    std::uint8_t FirstTrackNumberInLastSession() const { return Byte(5); }
    std::uint8_t LastTrackNumberInLastSession() const { return Byte(6); }
    bool DiscID_Valid() const { return Bit(7, 7); }
    bool DiscBarCode_Valid() const { return Bit(7, 6); }
    bool UnrestrictedUseDisc() const { return Bit(7, 5); }
    std::uint8_t BGFormatStatus() const { return Byte(7) & 0x03; }
    std::uint8_t DiscType() const { return Byte(8); }
    std::int32_t DiscIdentification() const { return static_cast<std::int32_t>(DWord(12)); }
    std::uint8_t NumberOfOPCTableEntries() const { return Byte(33); }
    bool DiscEmpty() const { return FReadOk && DiscStatus() == 0; }

    // The addresses as a CD drive gives them (minute, second, frame; a lead-in counted
    // back from 100 minutes is negative; FF:FF:FF is -1)...
    std::int32_t LastSessionLeadInStartLBA() const;
    std::int32_t LastPossibleLeadOutStartLBA() const;
    // ... and as the plain 32-bit address a DVD or BD drive gives.
    std::int32_t BinLastSessionLeadInStartLBA() const;
    std::int32_t BinLastPossibleLeadOutStartLBA() const;
    // The reading that fits the medium: MSF for CD, the plain address otherwise.
    std::int32_t LastSessionLeadInStart(e_media_type mediaType) const;
    std::int32_t LastPossibleLeadOutStart(e_media_type mediaType) const;

    std::string DiscBarCode() const;
    // Bytes 17-19 as they are: on a blank CD-R/RW the ATIP lead-in start (M, S, F).
    std::array<std::uint8_t, 3> LeadInMinuteSecondFrame() const {
        return {Byte(17), Byte(18), Byte(19)};
    }

protected:
    std::size_t ValidLength() const override;

private:
    bool SendAttempts(bool zeroFirst, std::span<std::uint8_t> SenseData);
    std::int32_t MsfAddress(std::size_t at) const;
};

} // namespace pelvor
