/*
 * Builds the READ TRACK INFORMATION command from the address settings, which must be set before
 * the page is read, and clears what the answer did not fill.
 */
#include "drives/pages/track_information.h"

#include <algorithm>

#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {

TTrackInformation::TTrackInformation(TAbstractDevice* ADev) : TOneShotReadPage(ADev, 48, 2) {}

std::vector<std::uint8_t> TTrackInformation::Command() const {
    std::vector<std::uint8_t> cdb(10, 0);
    cdb[0] = mmc::kReadTrackInformation;
    cdb[1] = static_cast<std::uint8_t>((FAddressOrNumberType & 0x03) | (FOpen ? 0x08 : 0));
    // A negative address is sent as two's complement: -150 becomes FF FF FF 6A.
    StoreBE32(&cdb[2], static_cast<std::uint32_t>(FLBAOrTrackNumber));
    StoreBE16(&cdb[7], FAllocSize);
    return cdb;
}

bool TTrackInformation::ReadPage(std::span<std::uint8_t> SenseData) {
    if (!TOneShotReadPage::ReadPage(SenseData)) return false;
    const std::size_t answerEnd = ValidLength();
    std::fill(Fpage.begin() + static_cast<std::ptrdiff_t>(answerEnd), Fpage.end(), std::uint8_t{0});
    return true;
}

} // namespace pelvor
