/*
 * Fetches the drive's configuration into a buffer that grows to fit, then answers questions about
 * it by walking the feature descriptors. ReadPage owns the retries and sets the media type once an
 * answer is accepted. The lookups by index or code go through FeatureOffset, which starts at the
 * first descriptor on each call and stops at the end of the valid data. They need a successful
 * ReadPage; before that they find nothing.
 */
#include "drives/pages/profile_list.h"

#include <algorithm>
#include <array>
#include <limits>

#include "drives/device/abstract_device.h"
#include "drives/pages/one_shot_read_page.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

// The answer opens with a 4-byte length and has the current profile at byte 6; descriptors begin
// after these 8 bytes.
constexpr std::size_t kProfileListHeaderLength = 8;
constexpr std::size_t kDescriptorHeader = 4;
constexpr std::uint16_t kProfileListFeature = 0x0000;
constexpr std::int32_t kTransitionWaitSec = 15;
constexpr std::uint32_t kRetryPauseMs = 300;

} // namespace

// 752 bytes is just the starting size; ReadPage enlarges the buffer when the answer reports more.
TProfileList::TProfileList(TAbstractDevice* ADev) : TAbstractModePage(ADev, 752) {}

bool TProfileList::SendOnce(std::span<std::uint8_t> SenseData) {
    std::fill(Fpage.begin(), Fpage.end(), std::uint8_t{0});
    std::array<std::uint8_t, 10> cdb{mmc::kGetConfiguration, FRt};
    StoreBE16(&cdb[2], FStartingFeatureNumber);
    // The drive is told the present buffer size, so a resend after growth asks for the longer
    // answer.
    StoreBE16(&cdb[7], FAllocSize);
    return FDev->FastSendCommand(cdb, kPageCommandTimeoutMs, false, Fpage.data(), FAllocSize,
                                 SenseData);
}

bool TProfileList::ReadPage(std::span<std::uint8_t> SenseData) {
    // Reset before anything can fail, so a failed read does not leave the media type of an earlier
    // disc.
    FMediaType = MT_NONE;
    Ready();
    FReadOk = false;
    // FRetryMax counts the repeats after the first attempt: with 3, the command is sent up to four
    // times.
    for (int attempt = 0; attempt <= FRetryMax && !FReadOk; ++attempt) {
        if (!SendOnce(SenseData)) {
            FSize = 0;
            if (attempt == FRetryMax) break; // no attempt left to wait for
            // Sense 6/28 reports a possible medium change and 2/04 a unit that is not ready; both
            // call for waiting on the drive, not a fixed pause.
            const bool inTransition = (FDev->SenseKey() == 6 && FDev->Asc() == 0x28) ||
                                      (FDev->SenseKey() == 2 && FDev->Asc() == 0x04);
            if (inTransition) {
                if (!FDev->Ready(kTransitionWaitSec)) return false;
            } else {
                FDev->Wait().SleepMs(kRetryPauseMs);
            }
            continue;
        }
        // A length near 64 KiB must not wrap to a tiny Size.
        const std::size_t reported = std::size_t{LoadBE32(Fpage.data())} + 4;
        FSize = static_cast<std::uint16_t>(
            std::min<std::size_t>(reported, std::numeric_limits<std::uint16_t>::max()));
        const std::uint16_t before = FAllocSize;
        if (FSize > FAllocSize) AllocPage(FSize);
        // Compares sizes because AllocPage may not grow the buffer. Restarting only after real
        // growth keeps the loop finite, as a 16-bit size cannot grow without end.
        if (FAllocSize > before) {
            attempt = -1; // read again, with the whole retry budget, into the larger buffer
            continue;
        }
        // Read, or the answer is longer than any buffer: its first part is what we have.
        FReadOk = true;
        // CurrentProfile reads the answer just stored, so this follows the setting of FSize and
        // FReadOk.
        FMediaType = ProfileMediaType(CurrentProfile());
    }
    return FReadOk;
}

void TProfileList::ClearPage() {
    std::fill(Fpage.begin(), Fpage.end(), std::uint8_t{0});
}

std::size_t TProfileList::ValidLength() const {
    if (!FReadOk) return Fpage.size();
    // Size can exceed the buffer when the answer was too long to hold, so the smaller of the two
    // limits the walk.
    return std::min<std::size_t>(FSize, Fpage.size());
}

// Descriptors vary in length, so reaching one means stepping over those before it. Byte 3 gives
// the length after the 4-byte header: a first descriptor at 8 with 8 further bytes puts the next
// at 20. Each step is at least 4 bytes, so the walk ends.
std::optional<std::size_t> TProfileList::FeatureOffset(std::size_t Index) const {
    if (!FReadOk) return std::nullopt;
    const std::size_t end = ValidLength();
    std::size_t at = kProfileListHeaderLength;
    for (std::size_t i = 0;; ++i) {
        if (!RangeFits(end, at, kDescriptorHeader)) return std::nullopt;
        const std::size_t length = kDescriptorHeader + Fpage[at + 3];
        if (!RangeFits(end, at, length)) return std::nullopt;
        if (i == Index) return at;
        at += length;
    }
}

// Applies the same bounds as FeatureOffset, so each Index below this count has a descriptor there.
std::size_t TProfileList::FeatureCount() const {
    if (!FReadOk) return 0;
    const std::size_t end = ValidLength();
    std::size_t count = 0;
    for (std::size_t at = kProfileListHeaderLength; RangeFits(end, at, kDescriptorHeader);
         ++count) {
        const std::size_t length = kDescriptorHeader + Fpage[at + 3];
        if (!RangeFits(end, at, length)) break;
        at += length;
    }
    return count;
}

// 0 is also the code of the profile list feature, so check Index against FeatureCount to recognise
// a missing descriptor.
std::uint16_t TProfileList::GetFeatureCode(std::size_t Index) const {
    const auto at = FeatureOffset(Index);
    return at ? Word(*at) : 0;
}

bool TProfileList::GetFeatureCurrent(std::size_t Index) const {
    const auto at = FeatureOffset(Index);
    return at && Bit(*at + 2, 0);
}

bool TProfileList::GetFeaturePersistent(std::size_t Index) const {
    const auto at = FeatureOffset(Index);
    return at && Bit(*at + 2, 1);
}

std::uint8_t TProfileList::GetFeatureAdditionalLength(std::size_t Index) const {
    const auto at = FeatureOffset(Index);
    return at ? Byte(*at + 3) : 0;
}

std::span<const std::uint8_t> TProfileList::GetFeatureAdditionalData(std::size_t Index) const {
    const auto at = FeatureOffset(Index);
    if (!at) return {};
    return Bytes(*at + kDescriptorHeader, Byte(*at + 3));
}

std::optional<std::size_t> TProfileList::FirstFeatureWithCode(std::uint16_t Code) const {
    for (std::size_t i = 0;; ++i) {
        const auto at = FeatureOffset(i);
        // One return serves both outcomes: the offset on a match, or the empty value once the walk
        // runs out.
        if (!at || Word(*at) == Code) return at;
    }
}

bool TProfileList::CopyFeature(std::optional<std::size_t> offset,
                               std::span<std::uint8_t> buff) const {
    if (!offset) return false;
    const auto data = Bytes(*offset + kDescriptorHeader, Byte(*offset + 3));
    // A shorter buff gets the leading bytes and the result is still true; a longer one keeps its
    // old contents past the data.
    std::copy_n(data.begin(), std::min(data.size(), buff.size()), buff.begin());
    return true;
}

bool TProfileList::GetFeature(std::uint16_t Code, std::span<std::uint8_t> buff) const {
    return CopyFeature(FirstFeatureWithCode(Code), buff);
}

bool TProfileList::GetCurrentFeature(std::uint16_t Code, std::span<std::uint8_t> buff) const {
    const auto at = FirstFeatureWithCode(Code);
    return at && Bit(*at + 2, 0) && CopyFeature(at, buff);
}

bool TProfileList::GetPersistentFeature(std::uint16_t Code, std::span<std::uint8_t> buff) const {
    const auto at = FirstFeatureWithCode(Code);
    return at && Bit(*at + 2, 1) && CopyFeature(at, buff);
}

// Each profile entry takes 4 bytes, so 40 bytes of feature data mean 10 profiles. The largest
// length, 255, gives 63, which the mask still lets through.
std::size_t TProfileList::ProfileListCount() const {
    const auto at = FirstFeatureWithCode(kProfileListFeature);
    return at ? (Byte(*at + 3) / 4) & 0x3F : 0;
}

std::uint16_t TProfileList::GetProfileNumber(std::size_t Index) const {
    if (Index >= ProfileListCount()) return 0;
    // The check above matters here: a nonzero count proves the feature exists, so the offset can
    // be dereferenced. With the feature at 8, Index 2 reads at 8 + 4 + 8 = 20.
    return Word(*FirstFeatureWithCode(kProfileListFeature) + kDescriptorHeader + 4 * Index);
}

} // namespace pelvor
