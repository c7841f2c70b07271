#include "media/encoding/source_turn.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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

TSourceTurn SourceTurn(const AVStream& stream) {
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    constexpr int kMatrixTerms = 9;
    if (!data || size < kMatrixTerms * sizeof(std::int32_t)) return {};
    std::int32_t matrix[kMatrixTerms];
    std::memcpy(matrix, data, sizeof(matrix));
    // A mirroring matrix (a negative determinant) is a flip of the picture's lines followed
    // by the turn of the matrix without it.
    const bool mirror = double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3] < 0;
    if (mirror) {
        matrix[3] = -matrix[3];
        matrix[4] = -matrix[4];
    }
    const double quarters = av_display_rotation_get(matrix) / kDegreesPerQuarter;
    const double nearest = std::round(quarters);
    constexpr double kOneDegree = 1 / kDegreesPerQuarter;
    if (!std::isfinite(quarters) || std::abs(quarters - nearest) >= kOneDegree) return {};
    const int q = ((int(nearest) % kQuarters) + kQuarters) % kQuarters;
    return {kAnticlockwiseQuarters[q], mirror};
}

EImageRotation ThenTurn(EImageRotation first, EImageRotation second) {
    return kAnticlockwiseQuarters[(QuartersOf(first) + QuartersOf(second)) % kQuarters];
}

} // namespace pelvor
