// What every transport does with a command before it sends it: the command block takes
// the length of its opcode's group, vendor opcodes 60h-7Fh never go out, and a data
// buffer the transport cannot take as it is (not aligned as the transport asks) goes
// through a bounce buffer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/scsi_transport.h"

namespace pelvor {

// 6, 10, 12 or 16 by the opcode's group; nothing for 60h-7Fh.
std::optional<std::uint8_t> CdbLengthOfOpcode(std::uint8_t opcode);

struct TCommandBlock {
    std::array<std::uint8_t, 16> bytes{};
    std::uint8_t length = 0;
    std::span<const std::uint8_t> View() const { return std::span(bytes).first(length); }
};

// The caller's block cut or padded with zeros to its opcode's length; nothing for an
// empty block or a refused opcode.
std::optional<TCommandBlock> MakeCommandBlock(std::span<const std::uint8_t> cdb);

// The data buffer a transport sends from or into: the caller's own when its address
// fits `alignMask`, otherwise a bounce buffer (filled from the caller's data for data
// out). After the command, Finish copies back what the command moved, and only that, so
// bytes the drive did not send never reach the caller.
class TTransferBuffer {
public:
    TTransferBuffer(const platform::ScsiCommand& command, std::uint32_t alignMask);
    TTransferBuffer(const TTransferBuffer&) = delete;
    TTransferBuffer& operator=(const TTransferBuffer&) = delete;

    std::uint8_t* Data() { return data_; }
    std::uint32_t Length() const { return command_.data ? command_.dataLength : 0; }
    bool Bounced() const { return !bounce_.empty(); }
    // `transferred` bytes came in (capped at the length); copied to the caller on success.
    void Finish(bool succeeded, std::uint32_t transferred);

private:
    const platform::ScsiCommand& command_;
    std::vector<std::uint8_t> bounce_;
    std::uint8_t* data_;
};

} // namespace pelvor
