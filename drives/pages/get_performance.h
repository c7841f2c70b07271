// GET PERFORMANCE: the drive's read or write performance over the medium (any type) and
// the write speeds it offers for the loaded medium (type 03h).
#pragma once

#include "drives/pages/one_shot_read_page.h"

namespace pelvor {

// Set the performance type, data type and starting address first, then call ReadPage, then use the
// getters with an index below DescriptorCount. The setters only change the next command; a page
// already read keeps its data.
class TGetPerformance : public TOneShotReadPage {
public:
    explicit TGetPerformance(TAbstractDevice* ADev);
    bool ReadPage(std::span<std::uint8_t> SenseData = {}) override;
    void ClearPage() override { ZeroWholeBuffer(); }

    std::uint8_t PerfType() const { return FPerfType; }
    void SetPerfType(std::uint8_t value) { FPerfType = value; }
    std::uint8_t DataType() const { return FDataType; }
    void SetDataType(std::uint8_t value) { FDataType = value; }
    std::int32_t StartingLba() const { return FStartingLba; }
    void SetStartingLba(std::int32_t value) { FStartingLba = value; }
    // Descriptors answered that the buffer holds.
    std::int32_t DescriptorCount() const { return FDescriptorCount; }

    // These four split a 16-byte descriptor into two address and performance pairs, for the start
    // and the end of a range.
    std::int32_t GetStartLba(std::size_t i) const { return Field(i, 0); }
    std::int32_t GetStartPerformance(std::size_t i) const { return Field(i, 4); }
    std::int32_t GetEndLba(std::size_t i) const { return Field(i, 8); }
    std::int32_t GetEndPerformance(std::size_t i) const { return Field(i, 12); }
    // The flags come from the same byte that GetStartLba takes as part of its address, so the type
    // requested decides which getters make sense.
    bool GetMrw(std::size_t i) const { return Bit(8 + 16 * i, 0); }
    bool GetExact(std::size_t i) const { return Bit(8 + 16 * i, 1); }
    bool GetRdd(std::size_t i) const { return Bit(8 + 16 * i, 2); }
    // Bits 3-4 of the flag byte: 0Bh gives 1, with the two lowest flags set as well.
    std::uint8_t GetWrc(std::size_t i) const { return Byte(8 + 16 * i) >> 3 & 0x03; }

protected:
    std::vector<std::uint8_t> Command() const override;
    std::size_t ReportedSize() const override { return AnswerLengthField(0, 4); }

private:
    // Descriptor i starts at 8 + 16 * i, so offset 4 of descriptor 2 is byte 44. An index past the
    // valid data reads as 0 and raises no error.
    std::int32_t Field(std::size_t i, std::size_t offset) const {
        return static_cast<std::int32_t>(DWord(8 + 16 * i + offset));
    }

    std::uint8_t FPerfType = 0;
    std::uint8_t FDataType = 0;
    std::int32_t FStartingLba = 0;
    // Only ReadPage updates this, so it is 0 until the first read.
    std::int32_t FDescriptorCount = 0;
};

// The performance type is fixed in Command, so only the starting address and the number of
// descriptors can be chosen. Changing that number discards the read state, so call ReadPage again
// before using the getters.
class TWriteSpeedPerformance : public TOneShotReadPage {
public:
    explicit TWriteSpeedPerformance(TAbstractDevice* ADev);
    bool ReadPage(std::span<std::uint8_t> SenseData = {}) override;
    void ClearPage() override { ZeroWholeBuffer(); }

    std::int32_t StartingLba() const { return FStartingLba; }
    void SetStartingLba(std::int32_t value) { FStartingLba = value; }
    std::uint16_t MaxNumberOfDescriptors() const { return FMaxNumberOfDescriptors; }
    // Resizes the buffer for that many descriptors; the page is then unread.
    void SetMaxNumberOfDescriptors(std::uint16_t value);
    // Descriptors the drive reports; may exceed what was asked for.
    std::int32_t DescriptorCount() const { return FDescriptorCount; }
    // Descriptors that were asked for and arrived.
    std::int32_t AvailableDescriptorCount() const;

    bool GetMRW(std::size_t i) const { return Bit(8 + 16 * i, 0); }
    bool GetExact(std::size_t i) const { return Bit(8 + 16 * i, 1); }
    bool GetRDD(std::size_t i) const { return Bit(8 + 16 * i, 2); }
    std::uint8_t GetWRC(std::size_t i) const { return Byte(8 + 16 * i) >> 3 & 0x03; }
    // The first four bytes of a descriptor are kept for the flags, so the end address comes at
    // offset 4, followed by the two speeds.
    std::int32_t GetEndLba(std::size_t i) const { return Field(i, 4); }
    std::int32_t GetReadSpeed(std::size_t i) const { return Field(i, 8); }   // kB/s
    std::int32_t GetWriteSpeed(std::size_t i) const { return Field(i, 12); } // kB/s

protected:
    std::vector<std::uint8_t> Command() const override;
    std::size_t ReportedSize() const override { return AnswerLengthField(0, 4); }

private:
    // Same arithmetic as in TGetPerformance: the write speed of descriptor 1 starts at byte 8 + 16
    // + 12 = 36.
    std::int32_t Field(std::size_t i, std::size_t offset) const {
        return static_cast<std::int32_t>(DWord(8 + 16 * i + offset));
    }

    std::int32_t FStartingLba = 0;
    std::int32_t FDescriptorCount = 0;
    // Goes into the command as it is, so it must match the buffer size; change it only through
    // SetMaxNumberOfDescriptors.
    std::uint16_t FMaxNumberOfDescriptors = 50;
};

} // namespace pelvor
