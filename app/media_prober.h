// The seam through which the project measures media files: duration and audio streams.
// The media pipeline registers its prober at start-up; until then every file is "unknown"
// and taken on its extension alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pelvor {

struct TMediaProbeAnswer {
    enum TKind : std::uint8_t {
        Unknown, // no prober can tell: duration 0, no stream count, not refused
        Failed,  // the file could not be opened or decoded
        Measured,
    };
    TKind Kind = Unknown;
    double DurationSeconds = 0;
    std::int32_t AudioStreamCount = 0;
};

class IMediaProber {
public:
    virtual ~IMediaProber() = default;
    // May throw; the caller counts any exception as a failure.
    virtual TMediaProbeAnswer Probe(const std::string& FileName) = 0;
};

// Null restores the default prober.
void RegisterMediaProber(std::shared_ptr<IMediaProber> Prober);
IMediaProber& MediaProber();

} // namespace pelvor
