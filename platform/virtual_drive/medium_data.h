// The user data of a virtual medium, sector by sector: the backing image, with what was
// written through the drive over it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/mmc_profiles.h"
#include "platform/virtual_drive/command_context.h"
#include "platform/virtual_drive/virtual_medium.h"

namespace pelvor::platform {

inline constexpr std::size_t kUserSectorSize = mmc::kDataSectorSize;

// Why `count` sectors at `lba` cannot be read, if they cannot: beyond the medium,
// unrecorded (on a medium that is written in sequence), or unreadable.
std::optional<SenseCode> ReadProblem(const VirtualMedium& medium, std::uint64_t lba,
                                     std::uint64_t count);

// Fills `out` (a multiple of 2048 bytes) from `lba` on; bytes past the image read as zero.
// False when the image cannot be read.
bool ReadUserSectors(const VirtualMedium& medium, std::uint32_t lba, std::span<std::uint8_t> out);

// Stores sectors written through the drive.
void WriteUserSectors(VirtualMedium& medium, std::uint32_t lba, std::span<const std::uint8_t> data);

} // namespace pelvor::platform
