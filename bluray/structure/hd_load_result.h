// What a disc structure's load result means, in words for the user.
#pragma once

#include <cstdint>
#include <string>

namespace pelvor {

class THdStructure;

// Why the load failed, naming the missing files the structure noted; empty for 0.
std::string HdLoadFailureText(std::uint16_t Code, const THdStructure& Structure);

} // namespace pelvor
