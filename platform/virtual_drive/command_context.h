// One command as a virtual-drive handler sees it: the CDB, the caller's data buffer, and
// the outcome the handler sets (an answer, or a CHECK CONDITION with sense).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/scsi_transport.h"

namespace pelvor::platform {

struct SenseCode {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    friend bool operator==(const SenseCode&, const SenseCode&) = default;
};

// Sense codes the handlers answer with.
namespace sense {
inline constexpr SenseCode kNone{0, 0, 0};
inline constexpr SenseCode kBecomingReady{2, 0x04, 0x01};
inline constexpr SenseCode kIncompatibleMedium{2, 0x30, 0x00};
inline constexpr SenseCode kNoMediumTrayClosed{2, 0x3A, 0x01};
inline constexpr SenseCode kNoMediumTrayOpen{2, 0x3A, 0x02};
inline constexpr SenseCode kInvalidOpcode{5, 0x20, 0x00};
inline constexpr SenseCode kInvalidFieldInCdb{5, 0x24, 0x00};
inline constexpr SenseCode kIncompatibleFormat{5, 0x30, 0x02};
inline constexpr SenseCode kParameterListLength{5, 0x1A, 0x00};
inline constexpr SenseCode kInvalidFieldInParameters{5, 0x26, 0x00};
inline constexpr SenseCode kSavingNotSupported{5, 0x39, 0x00};
inline constexpr SenseCode kRemovalPrevented{5, 0x53, 0x02};
inline constexpr SenseCode kMediumChanged{6, 0x28, 0x00};
inline constexpr SenseCode kFormatInProgress{2, 0x04, 0x04};
inline constexpr SenseCode kOperationInProgress{2, 0x04, 0x07};
inline constexpr SenseCode kLongWriteInProgress{2, 0x04, 0x08};
inline constexpr SenseCode kBlankCheck{8, 0x00, 0x00};
inline constexpr SenseCode kUnrecoveredReadError{3, 0x11, 0x00};
inline constexpr SenseCode kLbaOutOfRange{5, 0x21, 0x00};
inline constexpr SenseCode kInvalidAddressForWrite{5, 0x21, 0x02};
inline constexpr SenseCode kIllegalModeForTrack{5, 0x64, 0x00};
inline constexpr SenseCode kCannotFormat{5, 0x30, 0x06};
} // namespace sense

class CommandContext {
public:
    explicit CommandContext(const ScsiCommand& command) : command_(command) {}

    std::uint8_t Opcode() const { return Cdb(0); }
    // A CDB byte, 0 beyond the block the caller sent.
    std::uint8_t Cdb(std::size_t index) const;
    std::uint16_t CdbBE16(std::size_t index) const;
    std::uint32_t CdbBE32(std::size_t index) const;

    // Sends an answer of data-in: as much as fits both the allocation length and the
    // caller's buffer. The answer's own length fields keep reporting the full size.
    void Reply(std::span<const std::uint8_t> answer, std::uint32_t allocationLength);
    // The size of the caller's data-in buffer (0 for other commands).
    std::uint32_t DataInLength() const {
        return command_.direction == ScsiDataDirection::FromDevice && command_.data
                   ? command_.dataLength
                   : 0;
    }

    // The parameter list the caller sent, or nothing when the command carries no data-out
    // buffer of at least `length` bytes.
    std::optional<std::span<const std::uint8_t>> ParameterList(std::uint32_t length) const;

    void Fail(SenseCode code, std::optional<std::uint16_t> progress = std::nullopt);
    bool Failed() const { return failed_; }
    SenseCode Sense() const { return sense_; }
    std::optional<std::uint16_t> Progress() const { return progress_; }

private:
    const ScsiCommand& command_;
    bool failed_ = false;
    SenseCode sense_;
    std::optional<std::uint16_t> progress_;
};

// The 18 bytes of fixed-format sense data for a code, with the sense-key-specific
// progress indication when one is given.
std::array<std::uint8_t, 18> FixedSense(SenseCode code,
                                        std::optional<std::uint16_t> progress = std::nullopt);

} // namespace pelvor::platform
