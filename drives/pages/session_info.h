// READ TOC/PMA/ATIP format 1: the complete sessions and where the last one starts.
#pragma once

#include "drives/pages/one_shot_read_page.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {

class TSessionInfo : public TOneShotReadPage {
public:
    explicit TSessionInfo(TAbstractDevice* ADev) : TOneShotReadPage(ADev, 12, 2) {}

    std::uint8_t FirstCompleteSessionNumber() const { return Byte(2); }
    std::uint8_t LastCompleteSessionNumber() const { return Byte(3); }
    std::uint8_t Adr() const { return Byte(5) >> 4; }
    std::uint8_t Control() const { return Byte(5) & 0x0F; }
    std::uint8_t FirstTrackNumberInLastCompleteSession() const { return Byte(6); }
    std::int32_t LbaOfFirstTrackInLastSession() const {
        return static_cast<std::int32_t>(DWord(8));
    }

protected:
    std::vector<std::uint8_t> Command() const override {
        return {mmc::kReadTocPmaAtip,
                0,
                0x01,
                0,
                0,
                0,
                0,
                static_cast<std::uint8_t>(FAllocSize >> 8),
                static_cast<std::uint8_t>(FAllocSize),
                0};
    }
    // The TOC data length does not count its own two bytes.
    std::size_t ReportedSize() const override { return AnswerLengthField(0, 2); }
};

} // namespace pelvor
