/*
 * Sends a time stamp or a layer-0 size to the drive. Each sender fills a small zeroed buffer with
 * a length and its values in big-endian order, then SendStructure wraps it in a SEND DISC
 * STRUCTURE command. The value sent is the one held at that moment, from the setter or the
 * default.
 */
#include "drives/pages/dvd_structure_senders.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <span>

#include "drives/device/abstract_device.h"
#include "drives/pages/one_shot_read_page.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

constexpr std::uint8_t kTimeStampFormat = 0x0F;
constexpr std::uint8_t kLayerBoundaryFormat = 0x20;
constexpr std::uint32_t kMinimumL0Size = 512000;

// The data size serves as both the command's length field and the transfer length, so it must fit
// 16 bits.
bool SendStructure(TAbstractDevice* device, std::uint8_t format, std::span<std::uint8_t> data) {
    std::array<std::uint8_t, 12> cdb{mmc::kSendDiscStructure};
    cdb[7] = format;
    StoreBE16(&cdb[8], static_cast<std::uint16_t>(data.size()));
    return device->FastSendCommand(cdb, kPageCommandTimeoutMs, true, data.data(),
                                   static_cast<std::uint32_t>(data.size()));
}

struct CivilTime {
    int year;
    unsigned month, day, hour, minute, second;
};

// Counts days from 30 December 1899: 2.75 becomes 1 January 1900, 18:00:00.
CivilTime Decode(TDateTime value) {
    using namespace std::chrono;
    // Rounding to whole seconds before the split lets 23:59:59.7 carry into the next day.
    const auto totalSeconds = static_cast<std::int64_t>(std::llround(value * 86400.0));
    const sys_days epoch = year{1899} / December / 30;
    // Rounds down for negative values too, so secondOfDay stays within 0 to 86399: -0.25 gives day
    // -1 and 64800 seconds.
    const std::int64_t dayCount =
        totalSeconds >= 0 ? totalSeconds / 86400 : -((-totalSeconds + 86399) / 86400);
    const std::int64_t secondOfDay = totalSeconds - dayCount * 86400;
    const year_month_day date{epoch + days{dayCount}};
    return {static_cast<int>(date.year()),
            static_cast<unsigned>(date.month()),
            static_cast<unsigned>(date.day()),
            static_cast<unsigned>(secondOfDay / 3600),
            static_cast<unsigned>(secondOfDay / 60 % 60),
            static_cast<unsigned>(secondOfDay % 60)};
}

} // namespace

// The clock is read once, here, and not again when sending.
TDvdSetTimeStamp::TDvdSetTimeStamp(TAbstractDevice* ADev)
    : FDev(ADev), FTimeStamp(UtcToLocal(NowUtc())) {}

bool TDvdSetTimeStamp::SendTimeStamp() {
    std::array<std::uint8_t, 22> data{};
    StoreBE16(&data[0], 18);
    const CivilTime time = Decode(FTimeStamp);
    StoreBE32(&data[8], static_cast<std::uint32_t>(time.year));
    // The year fills bytes 8-11; these follow in two bytes each, the second ending at byte 21.
    const std::array<unsigned, 5> fields{time.month, time.day, time.hour, time.minute, time.second};
    for (std::size_t i = 0; i < fields.size(); ++i)
        StoreBE16(&data[12 + 2 * i], static_cast<std::uint16_t>(fields[i]));
    return SendStructure(FDev, kTimeStampFormat, data);
}

void TDvdSetL0Size::SetOptimalL0Size(std::uint32_t value) {
    // 512000 is itself a multiple of 16, so the result stays aligned either way: 2086920 becomes
    // 2086912, and 500000 becomes 512000.
    FOptimalL0Size = std::max(value & ~std::uint32_t{15}, kMinimumL0Size);
}

bool TDvdSetL0Size::SendOptimalL0Size() {
    std::array<std::uint8_t, 12> data{};
    StoreBE16(&data[0], 10);
    StoreBE32(&data[8], FOptimalL0Size);
    return SendStructure(FDev, kLayerBoundaryFormat, data);
}

} // namespace pelvor
