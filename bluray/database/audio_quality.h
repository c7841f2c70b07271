// Ranking of audio streams: grades of codec, sampling frequency and channels, compared in
// that order, so that sorting lists the best stream first.
#pragma once

#include <cstdint>

#include "bluray/database/hd_types.h"

namespace pelvor {

// The grades of a stream's coding type, sampling frequency code and presentation type; a
// code the tables do not know grades 0.
rAudioQuality AudioQualityFromAttributes(std::uint8_t codingType, std::uint8_t samplingFrequency,
                                         std::uint8_t presentationType);

// Negative when `a` is the better stream (it sorts first), 0 when both grade alike.
int CompareAudioQuality(const rAudioQuality& a, const rAudioQuality& b);

} // namespace pelvor
