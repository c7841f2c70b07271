// READ FORMAT CAPACITIES: the capacity of the loaded medium and the formats the drive
// offers for it.
#pragma once

#include "drives/pages/one_shot_read_page.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {

class TReadFormatCapacities : public TOneShotReadPage {
public:
    explicit TReadFormatCapacities(TAbstractDevice* ADev) : TOneShotReadPage(ADev, 2048) {}
    void ClearPage() override { ZeroWholeBuffer(); }

    // Descriptors in the list: the current/maximum capacity, then the formattable ones.
    std::size_t CapacityListLength() const { return Byte(3) / 8; }
    // Descriptor i; outside the answer every field reads 0.
    std::uint32_t GetNumberOfBlocks(std::size_t i) const { return DWord(4 + 8 * i); }
    std::uint8_t GetFormatType(std::size_t i) const { return Byte(8 + 8 * i) >> 2; }
    std::uint32_t GetParameter(std::size_t i) const { return DWord(8 + 8 * i) & 0xFFFFFF; }

    std::uint32_t CurrentNumberOfBlocks() const { return GetNumberOfBlocks(0); }
    std::uint32_t CurrentBlockLength() const { return GetParameter(0); }
    // 1 unformatted or blank, 2 formatted, 3 no medium.
    std::uint8_t CurrentDescriptorType() const { return Byte(8) & 0x03; }

protected:
    std::vector<std::uint8_t> Command() const override {
        return {mmc::kReadFormatCapacities,
                0,
                0,
                0,
                0,
                0,
                0,
                static_cast<std::uint8_t>(FAllocSize >> 8),
                static_cast<std::uint8_t>(FAllocSize),
                0};
    }
    std::size_t ReportedSize() const override { return AnswerLengthField(3, 1) + 4; }
};

} // namespace pelvor
