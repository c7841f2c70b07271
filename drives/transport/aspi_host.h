// One host adapter of the ASPI layer, as its host-adapter inquiry describes it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/aspi_layer/aspi_layer.h"

namespace pelvor {

// A snapshot taken in the constructor: nothing here asks the adapter again, so a later change
// needs a new object. Check HostPresent first, because after a failed inquiry the other fields
// keep their defaults, such as a SCSI ID of 0xFF and a transfer limit of 0.
class THost {
public:
    // Runs the host-adapter inquiry for adapter `aHA`.
    THost(platform::aspi::AspiLayer& aAspi, std::uint8_t aHA);

    bool HostPresent() const { return FHostPresent; }
    std::uint8_t HA() const { return FHa; }
    std::int32_t HostCode() const { return FHa; }
    std::uint8_t Ha_Count() const { return FHa_Count; }
    std::uint8_t ScsiID() const { return FScsiID; }
    const std::string& ManagerID() const { return FManagerID; }
    const std::string& Identifier() const { return FIdentifier; }
    std::uint16_t AlignMask() const { return FAlignMask; }
    bool ResidualByteCount() const { return FResidualByteCount; }
    std::uint8_t MaxTargets() const { return FMaxTargets; }
    std::uint32_t MaxTxSize() const { return FMaxTxSize; }

    // The space is added unconditionally, so an adapter that gave no names yields " " and not an
    // empty string.
    std::string HostString() const { return FIdentifier + " " + FManagerID; }
    bool UnitMatches(std::int32_t aUnitCode) const { return aUnitCode == FHa; }

private:
    std::uint8_t FHa;
    bool FHostPresent = false;
    std::uint8_t FHa_Count = 0;
    std::uint8_t FScsiID = 0xFF;
    std::string FManagerID, FIdentifier;
    std::uint16_t FAlignMask = 0;
    bool FResidualByteCount = false;
    std::uint8_t FMaxTargets = 0;
    std::uint32_t FMaxTxSize = 0;
};

} // namespace pelvor
