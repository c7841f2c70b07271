// The requests of the drive-access driver and the byte offsets of their records (all
// little-endian). The sender and the driver read and write the records through these
// offsets only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelvor::platform::drive_driver {

// Request codes (device type 22h, buffered).
inline constexpr std::uint32_t IOCTL_DEVICE_COUNT = 0x222000;
inline constexpr std::uint32_t IOCTL_SYNC_COMMAND = 0x222008;
inline constexpr std::uint32_t IOCTL_DEVICE_INFO = 0x22200C;
inline constexpr std::uint32_t IOCTL_RESET_DEVICE = 0x222010;
inline constexpr std::uint32_t IOCTL_ONLINE_STATE = 0x222028;
inline constexpr std::uint32_t IOCTL_CHANGE_EVENT = 0x22202C;
inline constexpr std::uint32_t IOCTL_STANDBY = 0x222034;
inline constexpr std::uint32_t IOCTL_DIRECT_COMMAND = 0x222038;
inline constexpr std::uint32_t IOCTL_EXCLUSIVE_USE = 0x22203C;
inline constexpr std::uint32_t IOCTL_REVISION = 0x2223F8;
inline constexpr std::uint32_t IOCTL_NOP = 0x2223FC;

inline constexpr std::uint8_t kFlagDataIn = 0x08;
inline constexpr std::uint8_t kFlagDataOut = 0x10;
inline constexpr std::uint8_t kStatusDone = 0x01;

// TDIOC_CMD_WITH_BUFFER: a 64-byte header, then the data in place.
namespace sync_cmd {
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kBufferSize = 65536;
inline constexpr std::size_t kDevIndex = 0;
inline constexpr std::size_t kStatus = 1;
inline constexpr std::size_t kFlags = 2;
inline constexpr std::size_t kCdbLen = 3;
inline constexpr std::size_t kBufLen = 4; // 4; out: bytes transferred
inline constexpr std::size_t kCdb = 8;    // 16
inline constexpr std::size_t kSenseArea = 24;
inline constexpr std::size_t kSenseAreaSize = 32;
inline constexpr std::size_t kTimeOutMs = 56; // 4
inline constexpr std::size_t kTimedOut = 60;
inline constexpr std::size_t kBuffer = 64;
} // namespace sync_cmd

// TZEL_DIRECT_CMD.
namespace direct_cmd {
inline constexpr std::size_t kSize = 88;
inline constexpr std::size_t kIndex = 0;
inline constexpr std::size_t kScsiStatus = 1;
inline constexpr std::size_t kSrbStatus = 2;
inline constexpr std::size_t kCdbLen = 3;
inline constexpr std::size_t kTimedOut = 4;
inline constexpr std::size_t kProfile = 5;
inline constexpr std::size_t kSenseValid = 6;
inline constexpr std::size_t kBypassQueue = 7;
inline constexpr std::size_t kSrbFlags = 8;          // 4
inline constexpr std::size_t kTimeOutMs = 12;        // 4
inline constexpr std::size_t kDataBufferLength = 16; // 4; out: bytes transferred
inline constexpr std::size_t kDataBuffer = 20;       // 4: a buffer token
inline constexpr std::size_t kCdb = 24;              // 16
inline constexpr std::size_t kSenseBuffer = 40;      // 24
inline constexpr std::size_t kSenseBufferSize = 24;
inline constexpr std::size_t kInTick = 64;  // 8
inline constexpr std::size_t kOutTick = 72; // 8
inline constexpr std::size_t kNtStatus = 80;
inline constexpr std::size_t kLockTag = 84;
} // namespace direct_cmd

// TDIOC_EVENT_NOTIF.
namespace event_notif {
inline constexpr std::size_t kSize = 8;
inline constexpr std::size_t kEvent = 0; // 4: an event token
inline constexpr std::size_t kInstall = 4;
inline constexpr std::size_t kInDriver = 5;
} // namespace event_notif

// TDIOC_DEVICE_INFO.
namespace device_info {
inline constexpr std::size_t kSize = 12;
inline constexpr std::size_t kIndex = 0; // 4
inline constexpr std::size_t kLetter = 5;
inline constexpr std::size_t kBusType = 8;
} // namespace device_info

// TDIOC_EXCLUSIVE_USE.
namespace exclusive_use {
inline constexpr std::size_t kSize = 8;
inline constexpr std::size_t kIndex = 0;
inline constexpr std::size_t kClaim = 1;
inline constexpr std::size_t kTag = 4;
} // namespace exclusive_use

// TDIOC_STANDBY.
namespace standby {
inline constexpr std::size_t kSize = 8;
inline constexpr std::size_t kLength = 0;
inline constexpr std::size_t kValue = 4;
} // namespace standby

} // namespace pelvor::platform::drive_driver
