/*
 * Turns a row of the format table into the offsets and steps by which a loop finds luma, chroma
 * and alpha bytes. YuvLayout starts from the TYuvLayout defaults, which already fit three separate
 * planes, and overrides them for interleaved or packed formats. It checks nothing itself, so its
 * result holds only for formats HasYuvLayout accepts.
 */
#include "picture/convert/yuv_layout.h"

namespace pelvor {

bool HasYuvLayout(EPixelFormat format) {
    const TPixelFormatInformation& info = PixelFormatInfo(format);
    if ((info.color_space != CS_YUV && info.color_space != CS_YUVJ) || info.cbits != 8)
        return false;
    if (info.pixel_type == PT_PLANAR) return info.nb_planes == 2 || info.nb_planes == 3;
    return info.pixel_type == PT_PACKED;
}

TYuvLayout YuvLayout(EPixelFormat format) {
    const TPixelFormatInformation& info = PixelFormatInfo(format);
    TYuvLayout layout;
    layout.xs = info.x_chroma_shift;
    layout.ys = info.y_chroma_shift;
    if (info.pixel_type == PT_PLANAR) {
        if (info.nb_planes == 2) { // one interleaved chroma plane
            layout.uPlane = layout.vPlane = 1;
            layout.chromaStep = 2;
            const bool vFirst = format == PFMT_NV21;
            layout.uOffset = vFirst ? 1 : 0;
            layout.vOffset = vFirst ? 0 : 1;
        }
        return layout;
    }
    // Packed: chroma and alpha bytes at their channels' positions, luma in the others.
    layout.groupLog2 = info.x_chroma_shift;
    // Packed 4:2:2 at 16 bits per pixel: groups of 2 pixels take 16 * 2 / 8 = 4 bytes.
    layout.groupBytes = info.bpp * (1 << layout.groupLog2) / 8;
    layout.uPlane = layout.vPlane = 0;
    layout.chromaStep = layout.groupBytes;
    layout.uOffset = info.cpos[1] / 8;
    layout.vOffset = info.cpos[2] / 8;
    if (info.cpos[3] != kChannelAbsent) {
        layout.alphaPlane = 0;
        layout.alphaStep = layout.groupBytes;
        layout.alphaOffset = info.cpos[3] / 8;
    }
    int luma = 0;
    // Chroma at bytes 1 and 3 of 4 leaves luma at 0 and 2, in pixel order.
    for (int b = 0; b < layout.groupBytes && luma < 4; ++b)
        if (b != layout.uOffset && b != layout.vOffset &&
            !(layout.alphaPlane == 0 && b == layout.alphaOffset))
            layout.lumaPos[luma++] = b;
    return layout;
}

} // namespace pelvor
