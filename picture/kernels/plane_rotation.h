// Turning one 8-bit plane by quarter turns, for the rotate filter.
#pragma once

#include <cstdint>

#include "picture/core/pixel_format.h"

namespace pelvor {

// Turns the Width x Height plane at Src into Dst: ROTATE_LEFT anticlockwise (source (x, y)
// to row Width - 1 - x, column y), ROTATE_RIGHT clockwise (row x, column Height - 1 - y),
// ROTATE_HALF both directions reversed, ROTATE_NONE a copy. After a quarter turn Dst holds
// Width lines of Height samples. A sample is SampleBytes bytes (deep planes, packed pixels),
// moved whole. False, nothing written, when a plane is missing, a size is negative or
// SampleBytes is not one of 1, 2, 3, 4, 6 and 8; another Rotation value writes nothing and
// answers true.
bool RotatePlane(const void* Src, void* Dst, std::int32_t SrcStride, std::int32_t DstStride,
                 std::int32_t Width, std::int32_t Height, EImageRotation Rotation,
                 std::int32_t SampleBytes = 1);

} // namespace pelvor
