// YUV of other layouts to the working format of the video paths, studio-range planar 4:2:0:
// planar 8-bit sources of every subsampling, NV12, YUYV and UYVY, full-range 4:2:0 and
// 4:2:2, and planar sources of 9, 10 and 16 bits in either byte order. Deeper sources also
// reach the 8-bit planar format of their own subsampling and range. Chroma is averaged
// (truncated mean) or repeated to the destination's blocks; full-range samples go through
// FullToStudioY / FullToStudioUV after averaging; deeper samples are rounded to 8 bits,
// (v + half) >> (bits - 8), limited to 255. No colour matrix is involved, so brightness,
// contrast, saturation and the standard are not used.
#pragma once

#include "picture/convert/color_converter.h"

namespace pelvor {

class TYUVtoYUVConverter : public TColorConverterBase {
public:
    static const TColorConverterClass Class;
    // YUV to PFMT_YUV420P; a planar source of more than 8 bits to its 8-bit twin as well.
    static bool CanConvert(EPixelFormat src, EPixelFormat dst);

    TYUVtoYUVConverter(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt, float brightness,
                       float contrast, float saturation, TYUVStandard Standard);
};

} // namespace pelvor
