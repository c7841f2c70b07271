#include "media/encoding/source_turn.h"

#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/display.h>
}

namespace pelvor {
namespace {

// The rotations by anticlockwise quarter turns, in the enumeration's order.
constexpr EImageRotation kAnticlockwiseQuarters[] = {ROTATE_NONE, ROTATE_LEFT, ROTATE_HALF,
                                                     ROTATE_RIGHT};
constexpr int kQuarters = 4;
constexpr double kDegreesPerQuarter = 90;

int QuartersOf(EImageRotation rotation) {
    for (int q = 0; q < kQuarters; ++q)
        if (kAnticlockwiseQuarters[q] == rotation) return q;
    return 0;
}

} // namespace

EImageRotation SourceTurn(const AVStream& stream) {
    std::size_t size = 0;
    const std::uint8_t* data =
        av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    constexpr std::size_t kMatrixBytes = 9 * sizeof(std::int32_t);
    if (!data || size < kMatrixBytes) return ROTATE_NONE;
    const auto* matrix = reinterpret_cast<const std::int32_t*>(data);
    // A mirroring matrix turns the picture's sense (a negative determinant): no turn shows it.
    const double determinant = double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3];
    const double degrees = av_display_rotation_get(matrix);
    if (!std::isfinite(degrees) || determinant < 0) return ROTATE_NONE;
    const double quarters = degrees / kDegreesPerQuarter;
    const double nearest = std::round(quarters);
    constexpr double kOneDegree = 1 / kDegreesPerQuarter;
    if (std::abs(quarters - nearest) >= kOneDegree) return ROTATE_NONE;
    const int q = ((int(nearest) % kQuarters) + kQuarters) % kQuarters;
    return kAnticlockwiseQuarters[q];
}

EImageRotation ThenTurn(EImageRotation first, EImageRotation second) {
    return kAnticlockwiseQuarters[(QuartersOf(first) + QuartersOf(second)) % kQuarters];
}

} // namespace pelvor
