// What the converters are measured against: the colour equations in double precision, and
// libswscale converting the same picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "picture/convert/color_standards.h"
#include "picture/convert/yuv_layout.h"
#include "picture/core/av_owners.h"
#include "picture/core/picture_record.h"

namespace pelvor::test {

// Luma weights of red and blue of each standard.
struct LumaWeights {
    double kr, kb;
};
inline LumaWeights Weights(TYUVStandard standard) {
    static const LumaWeights weights[kYUVStandardCount] = {
        {0.2126, 0.0722}, {0.30, 0.11}, {0.299, 0.114}, {0.299, 0.114}, {0.212, 0.087}};
    return weights[standard];
}

// YUV samples (studio or full range) to R, G, B in 0..255, unrounded.
inline void ReferenceYuvToRgb(TYUVStandard standard, bool full, int Y, int U, int V,
                              double rgb[3]) {
    const LumaWeights w = Weights(standard);
    const double luma = full ? Y : (Y - 16) * 255.0 / 219.0;
    const double cb = (U - 128) * (full ? 1.0 : 255.0 / 224.0);
    const double cr = (V - 128) * (full ? 1.0 : 255.0 / 224.0);
    rgb[0] = luma + 2 * (1 - w.kr) * cr;
    rgb[2] = luma + 2 * (1 - w.kb) * cb;
    rgb[1] = (luma - w.kr * rgb[0] - w.kb * rgb[2]) / (1 - w.kr - w.kb);
}

// R, G, B to Y, Cb, Cr of the range, unrounded (chroma centred on 128).
inline void ReferenceRgbToYuv(TYUVStandard standard, bool full, double r, double g, double b,
                              double yuv[3]) {
    const LumaWeights w = Weights(standard);
    const double luma = w.kr * r + (1 - w.kr - w.kb) * g + w.kb * b;
    const double cb = (b - luma) / (2 * (1 - w.kb));
    const double cr = (r - luma) / (2 * (1 - w.kr));
    yuv[0] = full ? luma : 16 + luma * 219.0 / 255.0;
    yuv[1] = 128 + cb * (full ? 1.0 : 224.0 / 255.0);
    yuv[2] = 128 + cr * (full ? 1.0 : 224.0 / 255.0);
}

// "<source> to <destination>", for the traces of tests over pairs of formats.
inline std::string PairName(EPixelFormat src, EPixelFormat dst) {
    return std::string(PixelFormatInfo(src).name) + " to " + PixelFormatInfo(dst).name;
}

// The sample of a YUV picture: k 0 luma of pixel (x, y), 1 and 2 the chroma sample that
// covers it, 3 the alpha of a packed layout.
inline std::uint8_t& YuvSample(const TZelPictureBase& picture, const TYuvLayout& L, int k,
                               std::int32_t x, std::int32_t y) {
    if (k == 0) return picture.data[0][std::int64_t(picture.linesize[0]) * y + L.Luma(x)];
    if (k == 3)
        return picture.data[0][std::int64_t(picture.linesize[0]) * y +
                               std::int64_t(x) * L.alphaStep + L.alphaOffset];
    const int plane = k == 1 ? L.uPlane : L.vPlane;
    const int offset = k == 1 ? L.uOffset : L.vOffset;
    return ChromaRow(picture, plane, y >> L.ys)[std::int64_t(x >> L.xs) * L.chromaStep + offset];
}

// libswscale's colour space of a standard.
inline int SwsColorspace(TYUVStandard standard) {
    switch (standard) {
    case YUVSTD_ITU_709:
        return SWS_CS_ITU709;
    case YUVSTD_FCC:
        return SWS_CS_FCC;
    case YUVSTD_SMPTE_240M:
        return SWS_CS_SMPTE240M;
    default:
        return SWS_CS_ITU601;
    }
}

// The FFmpeg format libswscale is given for a format: full-range formats as their studio
// twins with the range flag set.
inline AVPixelFormat SwsFormat(EPixelFormat format, bool& fullRange) {
    static const struct {
        EPixelFormat full, studio;
    } twins[] = {{PFMT_YUVJ420P, PFMT_YUV420P},
                 {PFMT_YUVJ422P, PFMT_YUV422P},
                 {PFMT_YUVJ444P, PFMT_YUV444P},
                 {PFMT_YUVJ440P, PFMT_YUV440P},
                 {PFMT_YUVJ411P, PFMT_YUV411P}};
    const TPixelFormatInformation& info = PixelFormatInfo(format);
    fullRange = info.color_space != CS_YUV;
    for (const auto& twin : twins)
        if (twin.full == format) format = twin.studio;
    return AVPixelFormat(PixelFormatInfo(format).ff_pixfmt);
}

// A libswscale context converting pictures like src into pictures like dst (same size),
// with point sampling, accurate rounding and the standard's coefficients; null when
// libswscale does not take the pair. Free it with sws_freeContext.
inline SwsContext* MakeSwsContext(const TZelPictureBase& src, const TZelPictureBase& dst,
                                  TYUVStandard standard, int threads = 1) {
    bool srcFull = false, dstFull = false;
    const AVPixelFormat in = SwsFormat(src.pixel_format, srcFull);
    const AVPixelFormat out = SwsFormat(dst.pixel_format, dstFull);
    if (!sws_isSupportedInput(in) || !sws_isSupportedOutput(out)) return nullptr;
    SwsContext* context = sws_alloc_context();
    const int flags = SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    av_opt_set_int(context, "srcw", src.width, 0);
    av_opt_set_int(context, "srch", src.height, 0);
    av_opt_set_int(context, "src_format", in, 0);
    av_opt_set_int(context, "dstw", dst.width, 0);
    av_opt_set_int(context, "dsth", dst.height, 0);
    av_opt_set_int(context, "dst_format", out, 0);
    av_opt_set_int(context, "sws_flags", flags, 0);
    av_opt_set_int(context, "threads", threads, 0);
    // The ranges before the start too: libswscale picks its unscaled routines by them.
    av_opt_set_int(context, "src_range", srcFull, 0);
    av_opt_set_int(context, "dst_range", dstFull, 0);
    if (sws_init_context(context, nullptr, nullptr) < 0) {
        sws_freeContext(context);
        return nullptr;
    }
    const int* coefficients = sws_getCoefficients(SwsColorspace(standard));
    sws_setColorspaceDetails(context, coefficients, srcFull, coefficients, dstFull, 0, 1 << 16,
                             1 << 16);
    return context;
}

inline void SwsScale(SwsContext* context, const TZelPictureBase& src, TZelPictureBase& dst) {
    sws_scale(context, const_cast<const std::uint8_t* const*>(src.data), src.linesize, 0,
              src.height, dst.data, dst.linesize);
}

// libswscale's conversion of src into dst; false when libswscale does not take the pair.
inline bool SwsConvert(const TZelPictureBase& src, TZelPictureBase& dst, TYUVStandard standard) {
    const TSwsContextPtr context(MakeSwsContext(src, dst, standard));
    if (!context) return false;
    SwsScale(context.get(), src, dst);
    return true;
}

} // namespace pelvor::test
