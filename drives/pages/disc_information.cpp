/*
 * Reads the drive's answer about the disc as a whole and decodes its addresses and bar code in
 * place. ReadPage sends the command through SendAttempts, enlarges the buffer once if the answer
 * reports more than it holds, and leaves the outcome in FReadOk and FSize. ValidLength turns those
 * two into the limit the field accessors obey.
 */
#include "drives/pages/disc_information.h"

#include <algorithm>
#include <array>
#include <limits>

#include "drives/device/abstract_device.h"
#include "drives/device/answer_text.h"
#include "drives/media/cd_address.h"
#include "drives/pages/one_shot_read_page.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

// 60 seconds of 75 frames.
constexpr std::int32_t kFramesPerMinute = 4500;
constexpr std::int32_t kAllOnesMsf = 255 * 4500 + 255 * 75 + 255;
constexpr std::int32_t kLastRealFrame = 405000;  // 90:00:00
constexpr std::int32_t kHundredMinutes = 450000; // lead-in addresses count back from here

} // namespace

TDiscInformation::TDiscInformation(TAbstractDevice* ADev) : TAbstractModePage(ADev, 64) {}

// FRetryMax counts the repeats, so 0 still sends the command once. Ready() runs only between
// attempts, and a false answer from it ends the loop early.
bool TDiscInformation::SendAttempts(bool zeroFirst, std::span<std::uint8_t> SenseData) {
    for (int attempt = 0; attempt <= FRetryMax; ++attempt) {
        if (zeroFirst) std::fill(Fpage.begin(), Fpage.end(), std::uint8_t{0});
        std::array<std::uint8_t, 10> cdb{mmc::kReadDiscInformation};
        StoreBE16(&cdb[7], FAllocSize);
        if (FDev->FastSendCommand(cdb, kPageCommandTimeoutMs, false, Fpage.data(), FAllocSize,
                                  SenseData))
            return true;
        if (attempt == FRetryMax || !Ready()) return false;
    }
    return false;
}

bool TDiscInformation::ReadPage(std::span<std::uint8_t> SenseData) {
    FReadOk = SendAttempts(true, SenseData);
    if (!FReadOk) {
        FSize = 0;
        return false;
    }
    // The length field leaves out its own two bytes: a field of 32 means 34 bytes in all.
    const auto reportedSize = [this] { return std::size_t{LoadBE16(Fpage.data())} + 2; };
    std::size_t size = reportedSize();
    if (size > FAllocSize) {
        // Must come before the second send, which takes both the pointer and the allocation length
        // from the resized buffer.
        AllocPage(size);
        FReadOk = SendAttempts(false, SenseData);
        if (FReadOk) size = reportedSize();
    }
    // The field can yield up to 65537, which does not fit FSize, hence the clamp to 65535.
    FSize = static_cast<std::uint16_t>(
        std::min<std::size_t>(size, std::numeric_limits<std::uint16_t>::max()));
    return FReadOk && FSize != 0;
}

std::size_t TDiscInformation::ValidLength() const {
    if (!FReadOk) return Fpage.size();
    return std::min<std::size_t>(FSize, Fpage.size());
}

// 79:59:74 gives 359999 and is returned as it is; 97:00:00 gives 436500, above the 90-minute
// limit, and becomes -13500.
std::int32_t TDiscInformation::MsfAddress(std::size_t at) const {
    const std::int32_t high = Byte(at);
    const std::int32_t minute = Byte(at + 1);
    const std::int32_t second = Byte(at + 2);
    const std::int32_t frame = Byte(at + 3);
    const std::int32_t frames = minute * kFramesPerMinute + second * kCdFramesPerSecond + frame;
    // The first byte counts units of 60 minutes (60 * 4500 = 270000 frames).
    if (high != 0) {
        // A complete disc has neither address: FF FF FF FF, in either field.
        if (DWord(at) == 0xFFFFFFFFu) return -1;
        return high * 270000 + frames;
    }
    // Must precede the lead-in test: 1166880 is also above kLastRealFrame and would come out as
    // 716880.
    if (frames == kAllOnesMsf) return -1;
    if (frames > kLastRealFrame) return frames - kHundredMinutes;
    return frames;
}

std::int32_t TDiscInformation::LastSessionLeadInStartLBA() const {
    return MsfAddress(16);
}

std::int32_t TDiscInformation::LastPossibleLeadOutStartLBA() const {
    return MsfAddress(20);
}

// Four bytes of FFh come out as -1 here too, through the signed cast.
std::int32_t TDiscInformation::BinLastSessionLeadInStartLBA() const {
    return static_cast<std::int32_t>(DWord(16));
}

std::int32_t TDiscInformation::BinLastPossibleLeadOutStartLBA() const {
    return static_cast<std::int32_t>(DWord(20));
}

std::int32_t TDiscInformation::LastSessionLeadInStart(e_media_type mediaType) const {
    return mediaType == MT_CD ? LastSessionLeadInStartLBA() : BinLastSessionLeadInStartLBA();
}

std::int32_t TDiscInformation::LastPossibleLeadOutStart(e_media_type mediaType) const {
    return mediaType == MT_CD ? LastPossibleLeadOutStartLBA() : BinLastPossibleLeadOutStartLBA();
}

std::string TDiscInformation::DiscBarCode() const {
    if (!DiscBarCode_Valid()) return {};
    return AnswerText(Bytes(24, 8), AnswerBytes::NonZero, false);
}

} // namespace pelvor
