#include "picture/kernels/plane_rotation.h"

#include <cstring>

namespace pelvor {
namespace {

// Where source sample (x, y) lands for one turn: origin + x * xStep + y * yStep bytes
// from the destination's first sample.
struct TTurn {
    std::int64_t origin, xStep, yStep;
};

TTurn TurnOf(EImageRotation rotation, std::int64_t stride, std::int32_t width,
             std::int32_t height) {
    switch (rotation) {
    case ROTATE_LEFT: // (x, y) -> row width - 1 - x, column y
        return {stride * (width - 1), -stride, 1};
    case ROTATE_HALF: // (x, y) -> row height - 1 - y, column width - 1 - x
        return {stride * (height - 1) + width - 1, -1, -stride};
    case ROTATE_RIGHT: // (x, y) -> row x, column height - 1 - y
        return {height - 1, stride, -1};
    default:
        return {0, 1, stride};
    }
}

} // namespace

bool RotatePlane(const void* Src, void* Dst, std::int32_t SrcStride, std::int32_t DstStride,
                 std::int32_t Width, std::int32_t Height, EImageRotation Rotation) {
    if (!Src || !Dst || Width < 0 || Height < 0) return false;
    if (Rotation < ROTATE_NONE || Rotation > ROTATE_RIGHT || Width == 0 || Height == 0) return true;
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    if (Rotation == ROTATE_NONE) {
        for (std::int32_t y = 0; y < Height; ++y)
            std::memcpy(out + std::int64_t(DstStride) * y, in + std::int64_t(SrcStride) * y,
                        std::size_t(Width));
        return true;
    }
    const TTurn turn = TurnOf(Rotation, DstStride, Width, Height);
    for (std::int32_t y = 0; y < Height; ++y) {
        const std::uint8_t* line = in + std::int64_t(SrcStride) * y;
        std::uint8_t* target = out + turn.origin + turn.yStep * y;
        for (std::int32_t x = 0; x < Width; ++x, target += turn.xStep)
            *target = line[x];
    }
    return true;
}

} // namespace pelvor
