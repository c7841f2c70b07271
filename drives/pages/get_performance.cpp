/*
 * Asks the drive for performance descriptors and works out how many can be used. An answer is an
 * 8-byte header followed by 16-byte descriptors; each ReadPage lets the base class do the transfer
 * and then derives the count from FSize. TGetPerformance requests as many as its buffer holds,
 * while TWriteSpeedPerformance sizes its buffer to the number requested.
 */
#include "drives/pages/get_performance.h"

#include <algorithm>

#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

constexpr std::size_t kHeaderLength = 8;
constexpr std::size_t kDescriptorLength = 16;
constexpr std::uint8_t kWriteSpeedType = 0x03;

// 808 bytes hold (808 - 8) / 16 = 50. The test keeps a buffer shorter than the header from
// wrapping the unsigned subtraction.
std::size_t DescriptorsIn(std::size_t bufferSize) {
    return bufferSize > kHeaderLength ? (bufferSize - kHeaderLength) / kDescriptorLength : 0;
}

} // namespace

// The Performance Data Length does not count its own four bytes.
TGetPerformance::TGetPerformance(TAbstractDevice* ADev) : TOneShotReadPage(ADev, 808, 4) {}

std::vector<std::uint8_t> TGetPerformance::Command() const {
    std::vector<std::uint8_t> cdb(12, 0);
    cdb[0] = mmc::kGetPerformance;
    cdb[1] = FDataType & 0x1F;
    StoreBE32(&cdb[2], static_cast<std::uint32_t>(FStartingLba));
    // The command carries a number of descriptors, not a byte length.
    StoreBE16(&cdb[8], static_cast<std::uint16_t>(DescriptorsIn(FAllocSize)));
    cdb[10] = FPerfType;
    return cdb;
}

bool TGetPerformance::ReadPage(std::span<std::uint8_t> SenseData) {
    const bool read = TOneShotReadPage::ReadPage(SenseData);
    // A drive may report more than it was asked for; only what the buffer holds counts.
    FDescriptorCount = static_cast<std::int32_t>(
        std::min<std::size_t>(FSize / kDescriptorLength, DescriptorsIn(FAllocSize)));
    return read;
}

TWriteSpeedPerformance::TWriteSpeedPerformance(TAbstractDevice* ADev)
    : TOneShotReadPage(ADev, 220, 4) {
    FTransitionTimeoutSec = 10;
    // Replaces the 220-byte buffer with 16 * 50 + 8 = 808 bytes.
    SetMaxNumberOfDescriptors(50);
}

void TWriteSpeedPerformance::SetMaxNumberOfDescriptors(std::uint16_t value) {
    FMaxNumberOfDescriptors = value;
    FReadOk = false;
    AllocPage(kDescriptorLength * value + kHeaderLength);
}

std::vector<std::uint8_t> TWriteSpeedPerformance::Command() const {
    std::vector<std::uint8_t> cdb(12, 0);
    cdb[0] = mmc::kGetPerformance;
    StoreBE32(&cdb[2], static_cast<std::uint32_t>(FStartingLba));
    StoreBE16(&cdb[8], FMaxNumberOfDescriptors);
    cdb[10] = kWriteSpeedType;
    return cdb;
}

bool TWriteSpeedPerformance::ReadPage(std::span<std::uint8_t> SenseData) {
    const bool read = TOneShotReadPage::ReadPage(SenseData);
    // The division drops the header's share, which is under 16 bytes. The count is not capped
    // here; AvailableDescriptorCount does that.
    FDescriptorCount = FSize / kDescriptorLength;
    return read;
}

// Use this as the bound for the getters' index: with 60 reported and 50 requested it gives 50.
std::int32_t TWriteSpeedPerformance::AvailableDescriptorCount() const {
    return static_cast<std::int32_t>(
        std::min<std::size_t>({static_cast<std::size_t>(FDescriptorCount), FMaxNumberOfDescriptors,
                               DescriptorsIn(FAllocSize)}));
}

} // namespace pelvor
