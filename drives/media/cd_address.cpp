/*
 * Maps minute:second:frame addresses to frame numbers and back, wrapping addresses above 90:00:00
 * by 100 minutes.
 */
#include "drives/media/cd_address.h"

namespace pelvor {
namespace {

constexpr std::int32_t kLeadInStart = 405000;  // 90:00:00
constexpr std::int32_t kAddressRange = 450000; // 100 minutes

std::int32_t FromBcd(std::uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

} // namespace

std::int32_t MsfToFrame(std::uint8_t M, std::uint8_t S, std::uint8_t F) {
    const std::int32_t v = (M * 60 + S) * 75 + F;
    // Tested before the wrap, which would turn this value, 1166880, into 716880.
    if (v == (255 * 60 + 255) * 75 + 255) return -1;
    // 97:24:00 is 438300 and becomes -11700; 90:00:00 itself stays at 405000.
    return v > kLeadInStart ? v - kAddressRange : v;
}

std::int32_t BcdMsfToFrame(std::uint8_t M, std::uint8_t S, std::uint8_t F) {
    const std::int32_t v = FromBcd(M) * 4500 + FromBcd(S) * 75 + FromBcd(F);
    return v > kLeadInStart ? v - kAddressRange : v;
}

void FrameToMsf(std::int32_t frame, std::uint8_t& M, std::uint8_t& S, std::uint8_t& F) {
    // Undoes the wrap: -11700 becomes 438300, which is 97:24:00 again.
    const std::int64_t v = frame < 0 ? std::int64_t{frame} + kAddressRange : frame;
    F = static_cast<std::uint8_t>(v % 75);
    S = static_cast<std::uint8_t>(v / 75 % 60);
    M = static_cast<std::uint8_t>(v / 4500);
}

} // namespace pelvor
