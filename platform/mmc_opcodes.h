// The operation codes of the SCSI and MMC commands the system sends to optical drives and
// the virtual drive answers. Both sides name a command only through these constants.
#pragma once

#include <cstdint>

namespace pelvor::mmc {

// The top three bits of a code give its group and with it the length of the command block: 6 bytes
// for 00h to 1Fh, 10 for 20h to 5Fh, 12 for A0h to BFh. So 28h (28h >> 5 = 1) takes 10 bytes and
// A8h (A8h >> 5 = 5) takes 12.
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kRezeroUnit = 0x01;
inline constexpr std::uint8_t kRequestSense = 0x03;
inline constexpr std::uint8_t kFormatUnit = 0x04;
// A transfer length of 0 asks for 256 blocks here, while in the 10- and 12-byte reads it asks for
// none.
inline constexpr std::uint8_t kRead6 = 0x08;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kModeSelect6 = 0x15;
// The allocation length is a single byte, so at most 255 bytes can be asked for; the 10-byte form
// has two bytes for it.
inline constexpr std::uint8_t kModeSense6 = 0x1A;
inline constexpr std::uint8_t kStartStopUnit = 0x1B;
inline constexpr std::uint8_t kPreventAllowMediumRemoval = 0x1E;
inline constexpr std::uint8_t kReadFormatCapacities = 0x23;
inline constexpr std::uint8_t kRead10 = 0x28;
inline constexpr std::uint8_t kWrite10 = 0x2A;
inline constexpr std::uint8_t kSynchronizeCache = 0x35;
inline constexpr std::uint8_t kReadTocPmaAtip = 0x43;
inline constexpr std::uint8_t kGetConfiguration = 0x46;
inline constexpr std::uint8_t kGetEventStatusNotification = 0x4A;
inline constexpr std::uint8_t kReadDiscInformation = 0x51;
inline constexpr std::uint8_t kReadTrackInformation = 0x52;
inline constexpr std::uint8_t kReserveTrack = 0x53;
inline constexpr std::uint8_t kModeSelect10 = 0x55;
inline constexpr std::uint8_t kModeSense10 = 0x5A;
inline constexpr std::uint8_t kCloseTrackSession = 0x5B;
inline constexpr std::uint8_t kSendCueSheet = 0x5D;
inline constexpr std::uint8_t kBlank = 0xA1;
inline constexpr std::uint8_t kReportKey = 0xA4;
inline constexpr std::uint8_t kRead12 = 0xA8;
inline constexpr std::uint8_t kGetPerformance = 0xAC;
inline constexpr std::uint8_t kReadDiscStructure = 0xAD;
inline constexpr std::uint8_t kSetStreaming = 0xB6;
// Takes its start and end as minute, second and frame, where kReadCd takes a block address and a
// count.
inline constexpr std::uint8_t kReadCdMsf = 0xB9;
inline constexpr std::uint8_t kSetCdSpeed = 0xBB;
inline constexpr std::uint8_t kReadCd = 0xBE;
inline constexpr std::uint8_t kSendDiscStructure = 0xBF;

} // namespace pelvor::mmc
