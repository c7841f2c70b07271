#include "picture/kernels/plane_rotation.h"

#include <cstring>

namespace pelvor {
namespace {

// Where source sample (x, y) lands for one turn: origin + x * xStep + y * yStep bytes
// from the destination's first sample.
struct TTurn {
    std::int64_t origin, xStep, yStep;
};

TTurn TurnOf(EImageRotation rotation, std::int64_t stride, std::int32_t width, std::int32_t height,
             std::int64_t sample) {
    switch (rotation) {
    case ROTATE_LEFT: // (x, y) -> row width - 1 - x, column y
        return {stride * (width - 1), -stride, sample};
    case ROTATE_HALF: // (x, y) -> row height - 1 - y, column width - 1 - x
        return {stride * (height - 1) + (width - 1) * sample, -sample, -stride};
    case ROTATE_RIGHT: // (x, y) -> row x, column height - 1 - y
        return {(height - 1) * sample, stride, -sample};
    default:
        return {0, sample, stride};
    }
}

// Each sample moved whole, its size known to the compiler.
template <int Bytes>
void TurnSamples(const std::uint8_t* in, std::int64_t in_stride, std::uint8_t* out,
                 const TTurn& turn, std::int32_t width, std::int32_t height) {
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* line = in + in_stride * y;
        std::uint8_t* target = out + turn.origin + turn.yStep * y;
        for (std::int32_t x = 0; x < width; ++x, target += turn.xStep, line += Bytes)
            std::memcpy(target, line, Bytes);
    }
}

using TTurnSamples = void (*)(const std::uint8_t*, std::int64_t, std::uint8_t*, const TTurn&,
                              std::int32_t, std::int32_t);

struct TSampleTurner {
    std::int32_t bytes;
    TTurnSamples turn;
};

constexpr TSampleTurner kSampleTurners[] = {
    {1, TurnSamples<1>}, {2, TurnSamples<2>}, {3, TurnSamples<3>},
    {4, TurnSamples<4>}, {6, TurnSamples<6>}, {8, TurnSamples<8>},
};

TTurnSamples SampleTurnerOf(std::int32_t bytes) {
    for (const TSampleTurner& turner : kSampleTurners)
        if (turner.bytes == bytes) return turner.turn;
    return nullptr;
}

} // namespace

bool RotatePlane(const void* Src, void* Dst, std::int32_t SrcStride, std::int32_t DstStride,
                 std::int32_t Width, std::int32_t Height, EImageRotation Rotation,
                 std::int32_t SampleBytes) {
    const TTurnSamples turn_samples = SampleTurnerOf(SampleBytes);
    if (!Src || !Dst || Width < 0 || Height < 0 || !turn_samples) return false;
    if (Rotation < ROTATE_NONE || Rotation > ROTATE_RIGHT || Width == 0 || Height == 0) return true;
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    if (Rotation == ROTATE_NONE) {
        for (std::int32_t y = 0; y < Height; ++y)
            std::memcpy(out + std::int64_t(DstStride) * y, in + std::int64_t(SrcStride) * y,
                        std::size_t(Width) * std::size_t(SampleBytes));
        return true;
    }
    turn_samples(in, SrcStride, out, TurnOf(Rotation, DstStride, Width, Height, SampleBytes), Width,
                 Height);
    return true;
}

} // namespace pelvor
