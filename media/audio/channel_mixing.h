// The channel-count conversions of the mixer stage on planar float samples: fixed formulas
// for the common counts (planes in FFmpeg's channel order: front left, front right, front
// centre, low frequency, then the back or side pairs), and a mix by speaker position for the
// inputs no formula covers. Sums are formed in extended precision.
#pragma once

#include <cstdint>
#include <vector>

namespace pelvor {

// Mixes `count` samples of `in_channels` source planes into `out_channels` destination planes.
using TChannelCountConvertProc = void (*)(const float* const* src, float* const* dst,
                                          std::int32_t count, std::int32_t in_channels,
                                          std::int32_t out_channels);

// The formula for (output, input) channel counts; null when none applies.
TChannelCountConvertProc ChannelCountConverter(std::int32_t out_channels, std::int32_t in_channels);

// Gains by speaker position, out_channels rows of in_channels entries, for a 1-, 2- or
// 6-channel output (mono, stereo, 5.1). The input's speakers are `layout` when it names
// in_channels speakers, else FFmpeg's default layout of that count. Centres and surrounds
// reach a stereo side at -3 dB, the low-frequency channel only a low-frequency output, and
// the gains are scaled so that full-scale input on every channel stays within full scale.
std::vector<double> SpeakerMixGains(std::int32_t out_channels, std::int32_t in_channels,
                                    std::uint64_t layout);

// dst[o] = Σ gains[o × in_channels + i] × src[i].
void MixByGains(const float* const* src, float* const* dst, std::int32_t count,
                std::int32_t in_channels, std::int32_t out_channels,
                const std::vector<double>& gains);

} // namespace pelvor
