/*
 * Prepares the two things a transport sends: a command block of the right length and a data buffer
 * at an acceptable address. TTransferBuffer picks the buffer at construction, and Finish must
 * follow the command so that bounced input reaches the caller.
 */
#include "drives/transport/command_block.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pelvor {

// For example 12h gives 6, 28h gives 10, 88h gives 16 and A8h gives 12; C0h and above also give
// 12.
std::optional<std::uint8_t> CdbLengthOfOpcode(std::uint8_t opcode) {
    if (opcode < 0x20) return 6;
    if (opcode < 0x60) return 10;
    if (opcode < 0x80) return std::nullopt;
    if (opcode < 0xA0) return 16;
    return 12;
}

std::optional<TCommandBlock> MakeCommandBlock(std::span<const std::uint8_t> cdb) {
    if (cdb.empty()) return std::nullopt;
    const auto length = CdbLengthOfOpcode(cdb[0]);
    if (!length) return std::nullopt;
    TCommandBlock block;
    block.length = *length;
    std::copy_n(cdb.begin(), std::min<std::size_t>(cdb.size(), *length), block.bytes.begin());
    return block;
}

TTransferBuffer::TTransferBuffer(const platform::ScsiCommand& command, std::uint32_t alignMask)
    : command_(command), data_(command.data) {
    const std::uint32_t length = Length();
    if (length == 0) return;
    // With a mask of 3, an address ending in 2 leaves 2 and is bounced, while one ending in 4
    // leaves 0 and is used directly.
    if ((reinterpret_cast<std::uintptr_t>(command.data) & alignMask) == 0) return;
    // A vector's block is aligned for any scalar type, which covers the masks the
    // transports ask for (at most 15).
    bounce_.resize(length);
    data_ = bounce_.data();
    if (command.direction == platform::ScsiDataDirection::ToDevice)
        std::memcpy(data_, command.data, length);
}

void TTransferBuffer::Finish(bool succeeded, std::uint32_t transferred) {
    if (!Bounced() || !succeeded || command_.direction != platform::ScsiDataDirection::FromDevice)
        return;
    std::memcpy(command_.data, data_, std::min(transferred, Length()));
}

} // namespace pelvor
