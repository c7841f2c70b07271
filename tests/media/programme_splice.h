// A transport stream of two programmes whose second programme's clock jumps, as a broadcast's
// programme meets a jump the other does not.
#pragma once

#include <filesystem>

namespace pelvor::test {

// `first` with the second programme's packets (PIDs 0x102 and 0x103), from its PES `from`
// seconds after its first on, taken from `later` (the same mux, each stream's packets one for
// one).
void SpliceSecondProgramme(const std::filesystem::path& first, const std::filesystem::path& later,
                           double from, const std::filesystem::path& output);

} // namespace pelvor::test
