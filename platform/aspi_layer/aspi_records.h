// The request blocks of the ASPI layer: command codes, status values and the byte
// offsets of each block's fields (all little-endian). The sender and the layer both
// read and write the blocks through these offsets only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelvor::platform::aspi {

// Commands (byte 0 of every block).
inline constexpr std::uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 0x02;
inline constexpr std::uint8_t SC_RESET_DEV = 0x04;

// Status (byte 1 of every block).
inline constexpr std::uint8_t SS_PENDING = 0x00;
inline constexpr std::uint8_t SS_COMP = 0x01;
inline constexpr std::uint8_t SS_ABORTED = 0x02;
inline constexpr std::uint8_t SS_ERR = 0x04;
inline constexpr std::uint8_t SS_INVALID_CMD = 0x80;
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;
inline constexpr std::uint8_t SS_INVALID_SRB = 0xE0;

// SRB_Flags.
inline constexpr std::uint8_t SRB_ENABLE_RESIDUAL_COUNT = 0x04;
inline constexpr std::uint8_t SRB_DIR_IN = 0x08;
inline constexpr std::uint8_t SRB_DIR_OUT = 0x10;
inline constexpr std::uint8_t SRB_EVENT_NOTIFY = 0x40;

// Common header.
inline constexpr std::size_t kCmd = 0;
inline constexpr std::size_t kStatus = 1;
inline constexpr std::size_t kHaId = 2;
inline constexpr std::size_t kFlags = 3;

// TSRB_ExecSCSICmd.
namespace exec {
inline constexpr std::size_t kSize = 98;
inline constexpr std::size_t kTarget = 8;
inline constexpr std::size_t kLun = 9;
inline constexpr std::size_t kBufLen = 12;     // 4; out: the residual count when asked for
inline constexpr std::size_t kBufPointer = 16; // 4: a buffer token
inline constexpr std::size_t kSenseLen = 20;
inline constexpr std::size_t kCdbLen = 21;
inline constexpr std::size_t kHaStat = 22;
inline constexpr std::size_t kTargStat = 23;
inline constexpr std::size_t kPostProc = 24; // 4: an event token
inline constexpr std::size_t kCdb = 48;      // 16
inline constexpr std::size_t kSenseArea = 64;
inline constexpr std::size_t kSenseAreaSize = 34;
} // namespace exec

// SC_HA_INQUIRY.
namespace inquiry {
inline constexpr std::size_t kSize = 60;
inline constexpr std::size_t kCount = 8;
inline constexpr std::size_t kScsiId = 9;
inline constexpr std::size_t kManagerId = 10;  // 16
inline constexpr std::size_t kIdentifier = 26; // 16
inline constexpr std::size_t kAlignMask = 42;  // 2
inline constexpr std::size_t kResidual = 44;
inline constexpr std::size_t kMaxTargets = 45;
inline constexpr std::size_t kMaxTransfer = 46; // 4
} // namespace inquiry

// SC_RESET_DEV.
namespace reset {
inline constexpr std::size_t kSize = 64;
inline constexpr std::size_t kTarget = 8;
inline constexpr std::size_t kLun = 9;
} // namespace reset

} // namespace pelvor::platform::aspi
