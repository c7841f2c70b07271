/*
 * Sends the descriptor in the page buffer to the drive and prepares an empty one; a caller clears
 * the page, fills in the fields and then writes it.
 */
#include "drives/pages/set_streaming.h"

#include <algorithm>
#include <array>

#include "drives/device/abstract_device.h"
#include "drives/pages/one_shot_read_page.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {

bool TSetStreaming::WritePage(std::span<std::uint8_t> SenseData) {
    std::array<std::uint8_t, 12> cdb{mmc::kSetStreaming};
    // Length, high byte first: 28 gives 0 and 28.
    cdb[9] = static_cast<std::uint8_t>(FAllocSize >> 8);
    cdb[10] = static_cast<std::uint8_t>(FAllocSize);
    FWriteOk = FDev->FastSendCommand(cdb, kPageCommandTimeoutMs, true, Fpage.data(), FAllocSize,
                                     SenseData);
    return FWriteOk;
}

void TSetStreaming::ClearPage() {
    std::fill(Fpage.begin(), Fpage.end(), std::uint8_t{0});
    SetReadTime(1000);
    SetWriteTime(1000);
}

} // namespace pelvor
