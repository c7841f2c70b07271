// Choosing an output name that no other file has, and keeping it: the file is created
// exclusively, so a second writer choosing at the same moment gets another name.
#pragma once

#include <filesystem>
#include <optional>

namespace pelvor {

// Creates `wanted` as an empty file when no file of that name exists; otherwise tries
// "<name>_1<ext>", then extends that to "<name>_1_2<ext>" and so on. The name created, or
// nothing when the folder refuses (missing, not writable, name too long).
std::optional<std::filesystem::path> ClaimUniqueFile(const std::filesystem::path& wanted);

} // namespace pelvor
