/*
 * Runs one command per read and derives from the answer's length field how much of the buffer
 * counts as data.
 */
#include "drives/pages/one_shot_read_page.h"

#include <algorithm>
#include <limits>

#include "drives/device/abstract_device.h"
#include "foundation/byte_order.h"

namespace pelvor {

bool TOneShotReadPage::ReadPage(std::span<std::uint8_t> SenseData) {
    Ready();
    // Clearing first keeps bytes of an earlier, longer answer from showing through after a short
    // or failed one.
    ZeroWholeBuffer();
    const std::vector<std::uint8_t> cdb = Command();
    FReadOk = FDev->FastSendCommand(cdb, kPageCommandTimeoutMs, false, Fpage.data(), FAllocSize,
                                    SenseData);
    FSize = 0;
    // Size has 16 bits, so a longer length is capped: 65540 would otherwise wrap to 4.
    if (FReadOk)
        FSize = static_cast<std::uint16_t>(
            std::min<std::size_t>(ReportedSize(), std::numeric_limits<std::uint16_t>::max()));
    return FReadOk;
}

std::size_t TOneShotReadPage::ValidLength() const {
    // Without a good read there is no length to go by, so the whole buffer counts.
    if (!FReadOk) return Fpage.size();
    return std::min<std::size_t>(FSize + FUncountedHeader, Fpage.size());
}

std::uint32_t TOneShotReadPage::AnswerLengthField(std::size_t index, std::size_t width) const {
    if (!RangeFits(Fpage.size(), index, width)) return 0;
    std::uint32_t value = 0;
    // The first byte is the most significant: 01 02 gives 258.
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | Fpage[index + i];
    return value;
}

void TOneShotReadPage::ZeroWholeBuffer() {
    std::fill(Fpage.begin(), Fpage.end(), std::uint8_t{0});
}

} // namespace pelvor
