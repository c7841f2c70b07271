/*
 * Turns a kB/s rate into an x factor, by rounding for CD and by a search through ascending limits
 * for the other families. SpeedFactor picks the conversion from the media type.
 */
#include "drives/device/speed_factors.h"

#include <array>
#include <cmath>
#include <span>

namespace pelvor {
namespace {

// A row covers the rates from the previous row's limit up to, but not including, its own.
struct Step {
    float below; // kB/s
    float factor;
};

// The first limit above the rate wins, so the rows must ascend. 11080 kB/s is not below 9564 but
// is below 12301, which gives 8x; a rate at or above the last limit gives `fastest`.
float Lookup(std::span<const Step> steps, float fastest, float kBps) {
    for (const Step& step : steps)
        if (kBps < step.below) return step.factor;
    return fastest;
}

constexpr std::array<Step, 18> kDvdSteps{{{1023, 0.5f},
                                          {1707, 1},
                                          {2391, 1.5f},
                                          {3008, 2},
                                          {4367, 2.4f},
                                          {6151, 4},
                                          {7519, 5},
                                          {9564, 6},
                                          {12301, 8},
                                          {15038, 10},
                                          {19127, 12},
                                          {24060, 16},
                                          {27067, 18},
                                          {30074, 20},
                                          {35152, 24},
                                          {40560, 28},
                                          {48672, 32},
                                          {59488, 40}}};
constexpr std::array<Step, 4> kHdDvdSteps{{{4823, 1}, {9391, 2}, {18527, 4}, {36799, 8}}};
constexpr std::array<Step, 4> kBdSteps{{{6744, 1}, {13488, 2}, {26976, 4}, {44960, 8}}};

} // namespace

float CdSpeedFactor(float kBps) {
    // Adding half of 176.4 makes the truncation round to nearest: 7056 becomes 7144.2 / 176.4 =
    // 40.5, then 40. Rates under 88.2 give 0.
    return std::trunc((kBps + 88.2f) / 176.4f);
}

float DvdSpeedFactor(float kBps) {
    return Lookup(kDvdSteps, 48, kBps);
}

float HdDvdSpeedFactor(float kBps) {
    return Lookup(kHdDvdSteps, 12, kBps);
}

float BdSpeedFactor(float kBps) {
    return Lookup(kBdSteps, 12, kBps);
}

float SpeedFactor(e_media_type mediaType, float kBps) {
    switch (mediaType) {
    case MT_CD:
        return CdSpeedFactor(kBps);
    case MT_DVD:
        return DvdSpeedFactor(kBps);
    case MT_HDDVD:
        return HdDvdSpeedFactor(kBps);
    case MT_BD:
        return BdSpeedFactor(kBps);
    default:
        return 0;
    }
}

} // namespace pelvor
