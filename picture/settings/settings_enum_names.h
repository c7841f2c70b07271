// The enumerator names the picture settings are stored with.
#pragma once

#include <span>
#include <string_view>

#include "picture/filters/scale_filter.h"
#include "picture/scale/scaler.h"
#include "picture/settings/image_processing.h"

namespace pelvor {

// The position of a name is the value of its enumerator, so a scaler inserted, removed or moved in
// EScaler needs the same edit at the same place here.
inline constexpr std::string_view kScalerNames[] = {
    "SCALER_ZEL_BOX",      "SCALER_ZEL_FASTBOX",  "SCALER_ZEL_LINEAR",   "SCALER_ZEL_FASTLINEAR",
    "SCALER_ZEL_COSINE",   "SCALER_ZEL_SPLINE",   "SCALER_ZEL_MITCHELL", "SCALER_ZEL_CUBIC",
    "SCALER_ZEL_HERMITE",  "SCALER_ZEL_LANCZOS",  "SCALER_ZEL_GAUSSIAN", "SCALER_ZEL_BLACKMAN",
    "SCALER_ZEL_HANN",     "SCALER_ZEL_HAMMING",  "SCALER_ZEL_SINSH",    "SCALER_IPP_NN",
    "SCALER_IPP_LINEAR",   "SCALER_IPP_CUBIC",    "SCALER_IPP_BSPLINE",  "SCALER_IPP_CATMULLROM",
    "SCALER_IPP_B05C03",   "SCALER_IPP_SUPER",    "SCALER_IPP_LANCZOS",  "SCALER_SWS_FAST_BILINEAR",
    "SCALER_SWS_BILINEAR", "SCALER_SWS_BICUBIC",  "SCALER_SWS_X",        "SCALER_SWS_POINT",
    "SCALER_SWS_AREA",     "SCALER_SWS_BICUBLIN", "SCALER_SWS_GAUSS",    "SCALER_SWS_SINC",
    "SCALER_SWS_LANCZOS",  "SCALER_SWS_SPLINE"};
// Catches a scaler added or dropped on one side only. Two swapped names keep the count and still
// compile, so the order must be checked by hand.
static_assert(std::size(kScalerNames) == kScalerCount);
// The argument only selects the overload by its type and its value is ignored. The span refers to
// constant static data, so it stays valid for the whole run.
constexpr std::span<const std::string_view> EnumNames(EScaler) {
    return kScalerNames;
}

// No count check covers this table or the two after it, so a change to their enums must be carried
// over by hand.
inline constexpr std::string_view kImgPaddingMethodNames[] = {
    "IPM_AUTO", "IPM_STRETCH", "IPM_LETTERBOX", "IPM_PANSCAN", "IPM_USER"};
constexpr std::span<const std::string_view> EnumNames(EImgPaddingMethod) {
    return kImgPaddingMethodNames;
}

// Same order as the enum, which counts from 0: IDM_FFMPEG has the value 6 and is entry 6 here.
inline constexpr std::string_view kImgDeinterleaveMethodNames[] = {"IDM_NONE",
                                                                   "IDM_LINEAR_BLEND",
                                                                   "IDM_LINEAR_INTERPOLATE",
                                                                   "IDM_CUBIC_INTERPOLATE",
                                                                   "IDM_MEDIAN",
                                                                   "IDM_FIR_LOWPASS",
                                                                   "IDM_FFMPEG",
                                                                   "IDM_AUTOMATIC"};
constexpr std::span<const std::string_view> EnumNames(EImgDeinterleaveMethod) {
    return kImgDeinterleaveMethodNames;
}

// Entries 0 to 4, from ORM_FULL_D1 to ORM_AUTOMATIC; a value of 5 or more has no name.
inline constexpr std::string_view kOutputResolutionModeNames[] = {
    "ORM_FULL_D1", "ORM_BROADCAST_D1", "ORM_HALF_D1", "ORM_SIF", "ORM_AUTOMATIC"};
constexpr std::span<const std::string_view> EnumNames(EOutputResolutionMode) {
    return kOutputResolutionModeNames;
}

} // namespace pelvor
