/*
 * Clamps a quantizer's colour limit to 1..256, and turns channel bit positions into byte offsets
 * for packed RGB with 8-bit channels; other formats come back with valid false and step 0.
 */
#include "picture/convert/quantizer.h"

#include <algorithm>

namespace pelvor {

TQuantizer::TQuantizer(std::int32_t amax_colors) : Fmax_colors(std::clamp(amax_colors, 1, 256)) {}

TPixelChannels PixelChannels(const TPixelFormatInformation& info) {
    TPixelChannels channels;
    if (info.pixel_type != PT_PACKED || info.color_space != CS_RGB || info.cbits != 8)
        return channels;
    channels.r = info.cpos[0] / 8;
    channels.g = info.cpos[1] / 8;
    channels.b = info.cpos[2] / 8;
    channels.a = info.cpos[3] == kChannelAbsent ? -1 : info.cpos[3] / 8;
    channels.step = info.bpp / 8;
    channels.valid = true;
    return channels;
}

} // namespace pelvor
