// One descriptive row per SCSI opcode, for logs and diagnostics.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pelvor {

struct TSCSICmdDesc {
    std::uint8_t Op;
    std::uint8_t Len;  // CDB length; 0 where the group has none
    std::uint8_t Flag; // 8 data from the device, 16 data to the device, 0 none or unknown
    bool Cd;           // used by CD and DVD devices
    std::string_view Cmd;
};

const std::array<TSCSICmdDesc, 256>& ScsiCommandTable();

} // namespace pelvor
