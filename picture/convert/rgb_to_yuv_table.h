// RGB and grey to 8-bit YUV in every layout of the format table. Each output sample is one
// sum of fixed-point products rounded once: a pixel's luma, a chroma block's mean (the
// products of all its pixels summed first). White and grey therefore give chroma 128 and
// full luma. 24- and 32-bit RGB to 4:2:0, the path of every rendered frame, also has an
// SSE2 routine giving the same bytes.
#pragma once

#include "picture/convert/color_converter.h"

namespace pelvor {

class TRGBToYUVTable : public TColorConverterBase {
public:
    static const TColorConverterClass Class;
    // An RGB or grey source that is not a palette, to a YUV destination.
    static bool CanConvert(EPixelFormat src, EPixelFormat dst);

    // Adjustments are accepted and not used. Vector routines as the processor allows.
    TRGBToYUVTable(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt, float brightness,
                   float contrast, float saturation, TYUVStandard Standard);
    // Vector routines only as far as simdSet (TSimdBit) allows.
    TRGBToYUVTable(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt, TYUVStandard Standard,
                   std::uint16_t simdSet);

private:
    void Bind(std::uint16_t simdSet);

    TRgbToYuvFixed FFixed{};
};

} // namespace pelvor
