/*
 * Gives a handler bounds-checked access to a command and records its outcome. Handlers read the
 * CDB through Cdb and its big-endian forms, then call Reply or Fail; FixedSense later turns a
 * recorded code into bytes. The context keeps a reference to the command, which must outlive it.
 */
#include "platform/virtual_drive/command_context.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"

namespace pelvor::platform {

std::uint8_t CommandContext::Cdb(std::size_t index) const {
    return index < command_.cdb.size() ? command_.cdb[index] : 0;
}

std::uint16_t CommandContext::CdbBE16(std::size_t index) const {
    return static_cast<std::uint16_t>(Cdb(index) << 8 | Cdb(index + 1));
}

std::uint32_t CommandContext::CdbBE32(std::size_t index) const {
    return std::uint32_t{CdbBE16(index)} << 16 | CdbBE16(index + 2);
}

void CommandContext::Reply(std::span<const std::uint8_t> answer, std::uint32_t allocationLength) {
    if (command_.direction != ScsiDataDirection::FromDevice || !command_.data) return;
    // The smallest limit wins: a 40-byte answer with an allocation length of 8 and a 64-byte
    // buffer sends 8 bytes.
    const std::size_t count =
        std::min({answer.size(), std::size_t{allocationLength}, std::size_t{command_.dataLength}});
    std::memcpy(command_.data, answer.data(), count);
    if (command_.transferred) *command_.transferred = static_cast<std::uint32_t>(count);
}

std::optional<std::span<const std::uint8_t>>
CommandContext::ParameterList(std::uint32_t length) const {
    // A length of zero is a valid empty list, even without a buffer, and differs from nullopt.
    if (length == 0) return std::span<const std::uint8_t>();
    if (command_.direction != ScsiDataDirection::ToDevice || !command_.data ||
        command_.dataLength < length)
        return std::nullopt;
    return std::span<const std::uint8_t>(command_.data, length);
}

void CommandContext::Fail(SenseCode code, std::optional<std::uint16_t> progress) {
    failed_ = true;
    sense_ = code;
    progress_ = progress;
}

std::array<std::uint8_t, 18> FixedSense(SenseCode code, std::optional<std::uint16_t> progress) {
    std::array<std::uint8_t, 18> bytes{};
    bytes[0] = 0x70; // current error, fixed format
    bytes[2] = code.key & 0x0F;
    // Counts the bytes after this one: 18 - 8 = 10.
    bytes[7] = 10; // additional sense length
    bytes[12] = code.asc;
    bytes[13] = code.ascq;
    if (progress) {
        // Marks bytes 15 to 17 as valid; the progress follows in bytes 16 and 17.
        bytes[15] = 0x80; // SKSV
        StoreBE16(&bytes[16], *progress);
    }
    return bytes;
}

} // namespace pelvor::platform
