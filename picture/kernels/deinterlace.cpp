/*
 * Rebuilds the odd lines of 8-bit planes from their neighbours and copies the even ones.
 * DeinterlacePicture checks the formats and sizes, chooses the sample limits by colour space, and
 * passes each plane that both pictures have to DeinterlacePlane, which runs the bound line kernel.
 */
#include "picture/kernels/deinterlace.h"

#include <algorithm>
#include <cstring>

#include "picture/kernels/pixel_kernels.h"

namespace pelvor {
namespace {

bool IsDeinterlaceable(const TPixelFormatInformation& info, EPixelFormat format) {
    // Grey is accepted by its format alone, as it would fail the three-plane test below.
    if (format == PFMT_GRAY8) return true;
    return info.pixel_type == PT_PLANAR && info.nb_planes == 3 && info.cbits == 8 &&
           (info.color_space == CS_YUV || info.color_space == CS_YUVJ);
}

struct TLimits {
    std::int32_t lo, hi;
};

} // namespace

void DeinterlacePlane(const void* Src, std::int32_t SrcStride, void* Dst, std::int32_t DstStride,
                      std::int32_t Width, std::int32_t Height, std::int32_t Lo, std::int32_t Hi) {
    if (!Src || !Dst || Width <= 0 || Height <= 0) return;
    const auto filter = PixelKernels().DeinterlaceLine;
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    auto line = [&](std::int32_t k) {
        return in + std::int64_t(SrcStride) * std::clamp(k, 0, Height - 1);
    };
    for (std::int32_t y = 0; y < Height; ++y) {
        std::uint8_t* target = out + std::int64_t(DstStride) * y;
        if (y % 2 == 0)
            std::memcpy(target, line(y), std::size_t(Width));
        else
            filter(line(y - 2), line(y - 1), line(y), line(y + 1), line(y + 2), target, Width, Lo,
                   Hi);
    }
}

bool DeinterlacePicture(const TZelPictureBase& Src, TZelPictureBase& Dst) {
    const TPixelFormatInformation& info = Src.infos();
    if (!IsDeinterlaceable(info, Src.pixel_format) || Src.is_empty() ||
        Dst.pixel_format != Src.pixel_format || Dst.width < Src.width || Dst.height < Src.height ||
        Dst.is_empty())
        return false;
    const bool studio = info.color_space == CS_YUV;
    const TLimits full{0, 255};
    const TLimits luma = studio ? TLimits{16, 235} : full;
    const TLimits chroma = studio ? TLimits{16, 239} : full;
    auto plane = [&](int p, const TLimits& limits) {
        // A plane absent from either picture is passed over, so plane 3 can be requested below
        // without first asking whether there is alpha.
        if (!Src.data[p] || !Dst.data[p]) return;
        DeinterlacePlane(Src.data[p], Src.linesize[p], Dst.data[p], Dst.linesize[p],
                         Src.PlaneWidth(p), Src.PlaneHeight(p), limits.lo, limits.hi);
    };
    plane(0, luma);
    if (info.nb_planes == 3) {
        plane(1, chroma);
        plane(2, chroma);
    }
    plane(3, full); // alpha keeps its whole range
    return true;
}

} // namespace pelvor
