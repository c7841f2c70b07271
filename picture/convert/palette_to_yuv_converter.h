// Palette pictures (the 4-, 16- and 256-colour bitmaps of subtitles: one index per byte in
// plane 0, entries B, G, R, A in plane 1) to planar YUV 4:2:0, 4:2:2 and 4:4:4 of either
// range, and to AYUV, with their alpha. Each call converts the picture's own palette (each
// sample one sum of fixed-point products rounded once, as the RGB-to-YUV converter does),
// then maps the indices; chroma is the truncated mean of the converted entries of a block.
// The destination may be the source's size rounded up to whole chroma blocks: the added
// column and line are black and fully transparent.
#pragma once

#include "picture/convert/color_converter.h"

namespace pelvor {

class TPaletteToYUVConverter : public TColorConverterBase {
public:
    static const TColorConverterClass Class;
    // An RGB palette format to a YUV format (only the formats above get a routine).
    static bool CanConvert(EPixelFormat src, EPixelFormat dst);

    // Brightness, contrast and saturation are not used.
    TPaletteToYUVConverter(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt, float brightness,
                           float contrast, float saturation, TYUVStandard Standard);

private:
    TRgbToYuvFixed FFixed{};
    std::int32_t FNColors = 0;
};

} // namespace pelvor
