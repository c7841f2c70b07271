// CD addresses between minute:second:frame form and frame numbers. Frame 0 is 00:00:00
// (no 150-frame offset); the lead-in range (above 90:00:00) maps to negative numbers.
#pragma once

#include <cstdint>

namespace pelvor {

// A CD plays 75 frames (sectors) a second.
inline constexpr std::int32_t kCdFramesPerSecond = 75;

// Binary M, S, F. FF:FF:FF gives -1.
std::int32_t MsfToFrame(std::uint8_t M, std::uint8_t S, std::uint8_t F);
// BCD M, S, F.
std::int32_t BcdMsfToFrame(std::uint8_t M, std::uint8_t S, std::uint8_t F);
void FrameToMsf(std::int32_t frame, std::uint8_t& M, std::uint8_t& S, std::uint8_t& F);

} // namespace pelvor
