/*
 * Copies ranges of lines between pictures, either byte for byte or through the full-to-studio
 * tables. Both public functions check the line range before writing. CopyLinesToStudioRange then
 * picks a path by the destination's format: planar 8-bit YUV is mapped plane by plane with chroma
 * resampling, and everything else goes to the packed path, which refuses formats it cannot handle.
 */
#include "picture/convert/line_copies.h"

#include <algorithm>
#include <cstring>

#include "picture/convert/color_standards.h"
#include "picture/core/pixel_format.h"

namespace pelvor {
namespace {

// Subtracting Count from the height, instead of adding it to StartLine, cannot overflow once Count
// is known to be non-negative. With height 100, start 90 and count 20 the test is 90 <= 80, which
// fails. A Count of 0 passes.
bool LinesInside(const TZelPictureBase& a, const TZelPictureBase& b, std::int32_t StartLine,
                 std::int32_t Count) {
    return StartLine >= 0 && Count >= 0 && StartLine <= std::min(a.height, b.height) - Count;
}

// Tests the layout, not the range: both YUV colour spaces pass, and the caller must know that the
// source samples are full range.
bool IsPlanar8BitYUV(const TPixelFormatInformation& info) {
    return info.pixel_type == PT_PLANAR && info.nb_planes == 3 && info.cbits == 8 &&
           (info.color_space == CS_YUV || info.color_space == CS_YUVJ);
}

// Walks the destination's samples and finds the source sample for each by going through pixel
// coordinates: up by the destination's shift, down by the source's. Chroma row 5 of a 4:2:0
// destination is pixel row 10, so it reads row 10 of a 4:2:2 source and row 5 of a 4:2:0 one.
// Samples are picked, not averaged.
void MapPlaneToStudio(const TZelPictureBase& Src, TZelPictureBase& Dst, int p,
                      std::int32_t StartLine, std::int32_t Count,
                      const std::array<std::uint8_t, 256>& table) {
    const TPixelFormatInformation& si = Src.infos();
    const TPixelFormatInformation& di = Dst.infos();
    const int sxs = p == 0 ? 0 : si.x_chroma_shift, sys = p == 0 ? 0 : si.y_chroma_shift;
    const int dxs = p == 0 ? 0 : di.x_chroma_shift, dys = p == 0 ? 0 : di.y_chroma_shift;
    // The source width is taken to pixels and then to destination samples, which keeps the column
    // index used below inside the source row.
    const std::int32_t columns = std::min(Dst.PlaneWidth(p), Src.PlaneWidth(p) << sxs >> dxs);
    for (std::int32_t row = StartLine >> dys; row < ShiftUp(StartLine + Count, dys); ++row) {
        const std::uint8_t* in =
            Src.data[p] + std::int64_t(Src.linesize[p]) * ((row << dys) >> sys);
        std::uint8_t* out = Dst.data[p] + std::int64_t(Dst.linesize[p]) * row;
        for (std::int32_t x = 0; x < columns; ++x)
            out[x] = table[in[(x << dxs) >> sxs]];
    }
}

bool PlanarToStudio(const TZelPictureBase& Src, TZelPictureBase& Dst, std::int32_t StartLine,
                    std::int32_t Count) {
    if (!IsPlanar8BitYUV(Src.infos())) return false;
    // All three planes are tested before the first write, so a refusal leaves the destination
    // untouched.
    for (int p = 0; p < 3; ++p)
        if (!Src.data[p] || !Dst.data[p]) return false;
    MapPlaneToStudio(Src, Dst, 0, StartLine, Count, FullToStudioY());
    MapPlaneToStudio(Src, Dst, 1, StartLine, Count, FullToStudioUV());
    MapPlaneToStudio(Src, Dst, 2, StartLine, Count, FullToStudioUV());
    // Alpha has no studio range, so it bypasses the tables. Its plane has full height, hence no
    // shift on y.
    if (!Dst.has_alpha()) return true;
    const std::int32_t columns = std::min(Src.width, Dst.width);
    for (std::int32_t y = StartLine; y < StartLine + Count; ++y) {
        std::uint8_t* out = Dst.PixelAddress(3, 0, y);
        if (Src.has_alpha())
            std::memcpy(out, Src.PixelAddress(3, 0, y), std::size_t(columns));
        else
            std::memset(out, 255, std::size_t(columns));
    }
    return true;
}

// Packed YUV groups: chroma bytes at the chroma channels' positions, the alpha byte copied,
// every other byte luma.
bool PackedToStudio(const TZelPictureBase& Src, TZelPictureBase& Dst, std::int32_t StartLine,
                    std::int32_t Count) {
    const TPixelFormatInformation& info = Dst.infos();
    if (Src.pixel_format != Dst.pixel_format || info.pixel_type != PT_PACKED ||
        (info.color_space != CS_YUV && info.color_space != CS_YUVJ))
        return false;
    // A group is the smallest run of bytes with complete chroma: 16 bits per pixel with a
    // horizontal shift of 1 gives 4 bytes for two pixels. The table array limits a group to 8
    // bytes.
    const int groupBytes = info.bpp * (1 << info.x_chroma_shift) / 8;
    const std::array<std::uint8_t, 256>* tables[8];
    std::fill(std::begin(tables), std::end(tables), &FullToStudioY());
    // Channel positions are in bits, so chroma at 8 and 24 selects bytes 1 and 3. The other bytes
    // keep the luma table set above.
    tables[info.cpos[1] / 8] = &FullToStudioUV();
    tables[info.cpos[2] / 8] = &FullToStudioUV();
    const bool alpha = info.cpos[3] != kChannelAbsent;
    const std::int64_t groups = std::min(Src.width, Dst.width) >> info.x_chroma_shift;
    for (std::int32_t y = StartLine; y < StartLine + Count; ++y) {
        const std::uint8_t* in = Src.PixelAddress(0, 0, y);
        std::uint8_t* out = Dst.PixelAddress(0, 0, y);
        for (std::int64_t g = 0; g < groups; ++g, in += groupBytes, out += groupBytes)
            for (int b = 0; b < groupBytes; ++b)
                out[b] = (alpha && b == info.cpos[3] / 8) ? in[b] : (*tables[b])[in[b]];
    }
    return true;
}

} // namespace

bool CopyLines(const TZelPictureBase& Src, TZelPictureBase& Dst, std::int32_t StartLine,
               std::int32_t Count) {
    if (Src.pixel_format != Dst.pixel_format || !LinesInside(Src, Dst, StartLine, Count))
        return false;
    const TPixelFormatInformation& info = Src.infos();
    // In a palette picture data[1] holds the palette, not lines, so plane 0 alone is copied.
    const int planes = info.pixel_type == PT_PALETTE ? 1 : 4;
    for (int p = 0; p < planes; ++p) {
        if (!Src.data[p] || !Dst.data[p]) continue;
        // Planes 1 and 2 are the subsampled ones; luma and alpha have a row per line.
        const int ys = (p == 1 || p == 2) ? info.y_chroma_shift : 0;
        const std::int64_t bytes = std::min(Src.PlaneRowBytes(p), Dst.PlaneRowBytes(p));
        // Rows are copied one at a time because the two pictures may have different line sizes.
        for (std::int32_t row = StartLine >> ys; row < ShiftUp(StartLine + Count, ys); ++row)
            std::memcpy(Dst.data[p] + std::int64_t(Dst.linesize[p]) * row,
                        Src.data[p] + std::int64_t(Src.linesize[p]) * row, std::size_t(bytes));
    }
    return true;
}

bool CopyLinesToStudioRange(const TZelPictureBase& Src, TZelPictureBase& Dst,
                            std::int32_t StartLine, std::int32_t Count) {
    // PackedToStudio does not test the plane pointers itself and relies on this check.
    if (!LinesInside(Src, Dst, StartLine, Count) || !Src.data[0] || !Dst.data[0]) return false;
    if (IsPlanar8BitYUV(Dst.infos())) return PlanarToStudio(Src, Dst, StartLine, Count);
    return PackedToStudio(Src, Dst, StartLine, Count);
}

} // namespace pelvor
