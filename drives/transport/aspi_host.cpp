/*
 * Queries one host adapter once, at construction, and keeps the decoded answer in plain members.
 * The constructor fills a request block, sends it and reads the status straight after the call;
 * the fields are unpacked only when that status is SS_COMP. FieldText turns the two fixed-width
 * name fields into strings.
 */
#include "drives/transport/aspi_host.h"

#include <array>
#include <span>

#include "foundation/byte_order.h"
#include "platform/aspi_layer/aspi_records.h"

namespace pelvor {
namespace {

namespace aspi = platform::aspi;

// The characters from 32 up of a fixed text field, trimmed.
std::string FieldText(std::span<const std::uint8_t> field) {
    // Bytes outside 32 to 127 are dropped and do not end the text, so what follows a zero byte is
    // joined on. Only spaces are trimmed.
    std::string text;
    for (const std::uint8_t c : field)
        if (c >= 32 && c < 0x80) text += static_cast<char>(c);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

THost::THost(aspi::AspiLayer& aAspi, std::uint8_t aHA) : FHa(aHA) {
    std::array<std::uint8_t, aspi::inquiry::kSize> srb{};
    srb[aspi::kCmd] = aspi::SC_HA_INQUIRY;
    srb[aspi::kHaId] = aHA;
    aAspi.SendASPI32Command(srb);
    FHostPresent = srb[aspi::kStatus] == aspi::SS_COMP;
    if (!FHostPresent) return;
    using namespace aspi::inquiry;
    FManagerID = FieldText(std::span(srb).subspan(kManagerId, 16));
    FIdentifier = FieldText(std::span(srb).subspan(kIdentifier, 16));
    FHa_Count = srb[kCount];
    FScsiID = srb[kScsiId];
    FAlignMask = LoadLE16(&srb[kAlignMask]);
    FResidualByteCount = srb[kResidual] != 0;
    // A zero target count is taken as 8.
    FMaxTargets = srb[kMaxTargets] ? srb[kMaxTargets] : 8;
    FMaxTxSize = LoadLE32(&srb[kMaxTransfer]);
    // 0 becomes 65536, and 64 becomes 64 * 1024 = 65536; a value of 1024 or more is taken as bytes
    // already.
    if (FMaxTxSize == 0)
        FMaxTxSize = 65536;
    else if (FMaxTxSize < 1024)
        FMaxTxSize *= 1024; // given in kilobytes
}

} // namespace pelvor
