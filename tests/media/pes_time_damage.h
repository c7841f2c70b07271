// Damage to the times of MPEG PES packets, as a transport or program stream meets it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pelvor::test {

// Moves a 33-bit PES time (3, 15 and 15 bits, each followed by a marker bit) `seconds` later.
void ShiftPesTime(std::uint8_t* b, double seconds);
// Moves the time stamps of the video PES packets numbered in `which` of a transport stream
// `seconds` later: both, or the presentation time alone (a picture shown far after it decodes).
void ShiftVideoPesTimes(const std::filesystem::path& file, const std::vector<int>& which,
                        double seconds, bool decoding_too = true);

} // namespace pelvor::test
