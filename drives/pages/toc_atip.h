// READ TOC/PMA/ATIP answers beyond the session information: the header every format
// shares, and the ATIP of a recordable CD (writing hints, disc kind, lead-in and lead-out
// limits) from which the write engine measures a blank CD.
#pragma once

#include "drives/pages/abstract_mode_page.h"

namespace pelvor {

class TGenericToc : public TAbstractModePage {
public:
    explicit TGenericToc(TAbstractDevice* ADev);

    bool WritePage(std::span<std::uint8_t> = {}) override { return false; }
    void ClearPage() override;

    std::uint16_t TocDataLength() const { return Word(0); }
    std::uint8_t FirstCompleteSessionNumber() const { return Byte(2); }
    std::uint8_t LastCompleteSessionNumber() const { return Byte(3); }

protected:
    // The data length field does not count its own two bytes.
    std::size_t ValidLength() const override;
};

class TATIPReader : public TGenericToc {
public:
    using TGenericToc::TGenericToc;

    // No readiness wait and no retry: a medium without ATIP (pressed, DVD, none) simply
    // fails, and every field then reads 0.
    bool ReadPage(std::span<std::uint8_t> SenseData = {}) override;

    std::uint8_t IndicativeTargetWritingPower() const { return Byte(4) >> 4 & 0x07; }
    std::uint8_t ReferenceSpeed() const { return Byte(4) & 0x07; }
    bool URU() const { return Bit(5, 6); }
    std::uint8_t HDBType() const { return Byte(5) & 0x07; }
    // False: CD-R, true: CD-RW.
    bool DiscType() const { return Bit(6, 6); }
    std::uint8_t DiscSubtype() const { return Byte(6) >> 3 & 0x07; }
    // Plain frame counts of the minute, second and frame bytes (no 150-frame offset, no
    // negative lead-in): the values the maker tables and the capacity rules use.
    std::uint32_t ATIPLeadInStartLBA() const { return FrameCount(8); }
    std::uint32_t ATIPLastPossibleStartTimeOfLeadOut() const { return FrameCount(12); }

private:
    std::uint32_t FrameCount(std::size_t index) const {
        return Byte(index) * 4500u + Byte(index + 1) * 75u + Byte(index + 2);
    }
};

} // namespace pelvor
