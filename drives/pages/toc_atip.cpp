/*
 * Fetches the ATIP into a zeroed page buffer and keeps its length, from which clearing and the
 * valid range are worked out.
 */
#include "drives/pages/toc_atip.h"

#include <algorithm>
#include <array>

#include "drives/device/abstract_device.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

constexpr std::size_t kTocBufferSize = 1028;
constexpr std::uint32_t kTocTimeOutMs = 30000;

} // namespace

TGenericToc::TGenericToc(TAbstractDevice* ADev) : TAbstractModePage(ADev, kTocBufferSize) {}

void TGenericToc::ClearPage() {
    if (!FReadOk) return;
    // A length field of 26 ends the answer at byte 28; the cap keeps a longer report inside the
    // buffer.
    const std::size_t end = std::min<std::size_t>(std::size_t{2} + FSize, Fpage.size());
    std::fill(Fpage.begin() + 2, Fpage.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t{0});
    FReadOk = false;
}

std::size_t TGenericToc::ValidLength() const {
    if (!FReadOk) return Fpage.size();
    return std::min<std::size_t>(std::size_t{FSize} + 2, Fpage.size());
}

bool TATIPReader::ReadPage(std::span<std::uint8_t> SenseData) {
    // Cleared before the command, so that a short answer leaves zeros after it instead of an
    // earlier disc's data.
    std::fill(Fpage.begin(), Fpage.end(), std::uint8_t{0});
    std::array<std::uint8_t, 10> cdb{mmc::kReadTocPmaAtip, 0, 0x04};
    StoreBE16(&cdb[7], FAllocSize);
    FReadOk = FDev->FastSendCommand(cdb, kTocTimeOutMs, false, Fpage.data(), FAllocSize, SenseData);
    FSize = FReadOk ? LoadBE16(Fpage.data()) : 0;
    return FReadOk;
}

} // namespace pelvor
