#include "picture/convert/yuv_to_yuv_converter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "foundation/debug_out.h"
#include "picture/convert/stripe_rows.h"
#include "picture/convert/yuv_layout.h"
#include "picture/kernels/chroma_lines.h"
#include "picture/kernels/pixel_kernels.h"

namespace pelvor {
namespace {

bool IsYuv(const TPixelFormatInformation& info) {
    return info.color_space == CS_YUV || info.color_space == CS_YUVJ;
}

bool IsPlanarYuv(const TPixelFormatInformation& info) {
    return IsYuv(info) && info.pixel_type == PT_PLANAR && info.nb_planes == 3;
}

bool IsDeep(const TPixelFormatInformation& info) {
    return IsPlanarYuv(info) && info.cbits > 8;
}

// The 8-bit planar format of a format's subsampling and range; PFMT_NONE when none.
EPixelFormat EightBitTwin(EPixelFormat format) {
    const TPixelFormatInformation& info = PixelFormatInfo(format);
    for (int f = 0; f < kPixelFormatCount; ++f) {
        const TPixelFormatInformation& twin = PixelFormatInfo(EPixelFormat(f));
        if (IsPlanarYuv(twin) && twin.cbits == 8 && twin.color_space == info.color_space &&
            twin.x_chroma_shift == info.x_chroma_shift &&
            twin.y_chroma_shift == info.y_chroma_shift)
            return EPixelFormat(f);
    }
    return PFMT_NONE;
}

// The 8-bit planar sources that have a route to 4:2:0.
constexpr EPixelFormat kPlanarSources[] = {PFMT_YUV420P,  PFMT_YUV422P, PFMT_YUV444P,
                                           PFMT_YUV410P,  PFMT_YUV411P, PFMT_YUV440P,
                                           PFMT_YUVJ420P, PFMT_YUVJ422P};

enum class ERoute { None, Planar, Nv12, Packed422 };

ERoute RouteOf(EPixelFormat src, EPixelFormat dst) {
    const TPixelFormatInformation& info = PixelFormatInfo(src);
    if (IsDeep(info) && (dst == PFMT_YUV420P || dst == EightBitTwin(src))) return ERoute::Planar;
    if (dst != PFMT_YUV420P) return ERoute::None;
    if (std::ranges::find(kPlanarSources, src) != std::end(kPlanarSources)) return ERoute::Planar;
    if (src == PFMT_NV12) return ERoute::Nv12;
    if (src == PFMT_YUYV422 || src == PFMT_UYVY422) return ERoute::Packed422;
    return ERoute::None;
}

// Samples of more than 8 bits (16-bit words in the format's byte order) rounded to 8 bits.
void ReduceDeepLine(const TPixelFormatInformation& info, const std::uint8_t* line,
                    std::int32_t count, std::uint8_t* out) {
    const int shift = info.cbits - 8;
    const int half = 1 << (shift - 1);
    const int high = info.be ? 0 : 1;
    for (std::int32_t x = 0; x < count; ++x) {
        const int v = line[2 * x + high] << 8 | line[2 * x + 1 - high];
        out[x] = std::uint8_t(std::min((v + half) >> shift, 255));
    }
}

// Reads lines of a source plane as 8-bit samples: 8-bit planes in place, deeper planes
// rounded into a scratch line of the converting thread.
class TLineReader {
public:
    explicit TLineReader(const TZelPictureBase& src)
        : FSrc(src), FInfo(src.infos()), FBits(FInfo.cbits),
          FScratch(2 * std::size_t(std::max(src.width, 1))) {}

    // `count` samples of line `row` of plane p; slot 0 or 1 chooses the scratch line.
    const std::uint8_t* Line(int p, std::int32_t row, std::int32_t count, int slot) {
        const std::uint8_t* line = FSrc.data[p] + std::int64_t(FSrc.linesize[p]) * row;
        if (FBits <= 8) return line;
        std::uint8_t* out = FScratch.data() + std::size_t(slot) * std::size_t(FSrc.width);
        ReduceDeepLine(FInfo, line, count, out);
        return out;
    }

    // The distance from a line to the other slot's line as Line gives them.
    std::int64_t SlotStride(int p) const {
        return FBits <= 8 ? FSrc.linesize[p] : std::int64_t(FSrc.width);
    }

    int Bits() const { return FBits; }

private:
    const TZelPictureBase& FSrc;
    const TPixelFormatInformation& FInfo;
    const int FBits;
    std::vector<std::uint8_t> FScratch;
};

void MapLine(std::uint8_t* line, std::int32_t count, const std::array<std::uint8_t, 256>* table) {
    if (!table) return;
    for (std::int32_t x = 0; x < count; ++x)
        line[x] = (*table)[line[x]];
}

// Luma lines of the stripe, rounded to 8 bits and range-mapped as needed.
void LumaLines(const TZelPictureBase& src, TZelPictureBase& dst, TLineReader& reader,
               std::int32_t start, std::int32_t count, const std::array<std::uint8_t, 256>* table) {
    for (std::int32_t y = start; y < start + count; ++y) {
        std::uint8_t* out = dst.data[0] + std::int64_t(dst.linesize[0]) * y;
        if (reader.Bits() > 8)
            ReduceDeepLine(src.infos(), src.data[0] + std::int64_t(src.linesize[0]) * y, dst.width,
                           out);
        else
            std::memcpy(out, src.data[0] + std::int64_t(src.linesize[0]) * y,
                        std::size_t(dst.width));
        MapLine(out, dst.width, table);
    }
}

// The alpha lines of the stripe: the source's when it has them, else opaque.
void AlphaLines(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                std::int32_t count) {
    if (!dst.has_alpha()) return;
    const TPixelFormatInformation& info = src.infos();
    const bool deep = info.cbits > 8;
    for (std::int32_t y = start; y < start + count; ++y) {
        std::uint8_t* out = dst.PixelAddress(3, 0, y);
        if (!src.has_alpha() || info.pixel_type != PT_PLANAR) {
            std::memset(out, 255, std::size_t(dst.width));
        } else if (deep) {
            ReduceDeepLine(info, src.PixelAddress(3, 0, y), dst.width, out);
        } else {
            std::memcpy(out, src.PixelAddress(3, 0, y), std::size_t(dst.width));
        }
    }
}

// One chroma row of a planar source into destination row r of plane p: the truncated mean
// of the source samples a destination sample covers, or the sample covering it; blocks cut
// by the picture's edge take the samples that exist.
void ResampleChromaRow(const TZelPictureBase& src, TZelPictureBase& dst, TLineReader& reader, int p,
                       std::int32_t r, std::vector<std::uint8_t>& scratch) {
    const TPixelFormatInformation& si = src.infos();
    const TPixelFormatInformation& di = dst.infos();
    const int kx = di.x_chroma_shift - si.x_chroma_shift;
    const int ky = di.y_chroma_shift - si.y_chroma_shift;
    const std::int32_t srcWidth = src.PlaneWidth(p), srcHeight = src.PlaneHeight(p);
    const std::int32_t dstWidth = dst.PlaneWidth(p);
    std::uint8_t* out = dst.data[p] + std::int64_t(dst.linesize[p]) * r;

    // The source lines: two to average (the second the first again at the bottom edge) or one.
    const std::int32_t row0 = std::min(ky >= 0 ? r << ky : r >> -ky, srcHeight - 1);
    const int rows = ky > 0 ? 2 : 1;
    const std::uint8_t* line = reader.Line(p, row0, srcWidth, 0);
    std::int64_t stride = 0;
    if (rows == 2 && row0 + 1 < srcHeight) {
        reader.Line(p, row0 + 1, srcWidth, 1);
        stride = reader.SlotStride(p);
    }
    const TSubSampleProc subSample = PixelKernels().SubSampleLine;
    if (kx < 0) { // repeat each (vertically averaged) sample
        subSample(line, scratch.data(), srcWidth, std::int32_t(stride), 0, rows - 1);
        for (std::int32_t i = 0; i < dstWidth; ++i)
            out[i] = scratch[std::size_t(std::min(i >> -kx, srcWidth - 1))];
        return;
    }
    const std::int32_t whole = std::min(srcWidth >> kx, dstWidth);
    subSample(line, out, whole, std::int32_t(stride), kx, rows - 1);
    for (std::int32_t i = whole; i < dstWidth; ++i) { // the block cut by the right edge
        int sum = 0, n = 0;
        for (int k = 0; k < rows; ++k)
            for (std::int32_t x = i << kx; x < std::min((i + 1) << kx, srcWidth); ++x, ++n)
                sum += line[stride * k + x];
        out[i] = std::uint8_t(n ? sum / n : 0);
    }
}

void PlanarStripe(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                  std::int32_t count) {
    const bool toStudio = src.infos().color_space == CS_YUVJ && dst.infos().color_space == CS_YUV;
    TLineReader reader(src);
    LumaLines(src, dst, reader, start, count, toStudio ? &FullToStudioY() : nullptr);
    std::vector<std::uint8_t> scratch(std::size_t(std::max(src.width, 1)));
    const TRowRange rows = StripeBlockRows(start, count, dst.height, dst.infos().y_chroma_shift);
    for (int p = 1; p <= 2; ++p)
        for (std::int32_t r = rows.first; r < rows.last; ++r) {
            ResampleChromaRow(src, dst, reader, p, r, scratch);
            MapLine(dst.data[p] + std::int64_t(dst.linesize[p]) * r, dst.PlaneWidth(p),
                    toStudio ? &FullToStudioUV() : nullptr);
        }
    AlphaLines(src, dst, start, count);
}

void Nv12Stripe(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                std::int32_t count) {
    TLineReader reader(src);
    LumaLines(src, dst, reader, start, count, nullptr);
    const TRowRange rows = StripeBlockRows(start, count, dst.height, 1);
    SplitChromaLines(ChromaRow(src, 1, rows.first), src.linesize[1], ChromaRow(dst, 1, rows.first),
                     dst.linesize[1], ChromaRow(dst, 2, rows.first), dst.linesize[2],
                     dst.PlaneWidth(1), rows.last - rows.first);
    AlphaLines(src, dst, start, count);
}

// YUYV, UYVY: luma bytes to their lines, chroma the truncated mean of the two lines. The
// bytes of a line alternate between luma and chroma (U, V, U, V ...), so the bound pair
// splitter separates them and SubSampleLine takes the mean of two chroma lines.
void Packed422Stripe(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                     std::int32_t count) {
    const TPixelKernels& kernels = PixelKernels();
    const TYuvLayout layout = YuvLayout(src.pixel_format);
    const bool lumaFirst = layout.lumaPos[0] == 0;
    const std::int32_t groups = dst.PlaneWidth(1), pairs = 2 * groups;
    // Two lines of interleaved chroma, their mean, and luma bytes nobody needs.
    std::vector<std::uint8_t> scratch(4 * std::size_t(pairs));
    std::uint8_t* chroma[2] = {scratch.data(), scratch.data() + pairs};
    std::uint8_t* mean = scratch.data() + 2 * pairs;
    std::uint8_t* spare = scratch.data() + 3 * pairs;
    auto split = [&](const std::uint8_t* line, std::uint8_t* luma, std::uint8_t* interleaved,
                     std::int32_t n) {
        kernels.SplitChromaPairs(line, lumaFirst ? luma : interleaved,
                                 lumaFirst ? interleaved : luma, n);
    };
    const std::int32_t evenWidth = dst.width & ~1;
    for (std::int32_t y = start; y < start + count; ++y) {
        const std::uint8_t* in = src.PixelAddress(0, 0, y);
        std::uint8_t* out = dst.PixelAddress(0, 0, y);
        split(in, out, spare, evenWidth);
        if (evenWidth < dst.width) out[evenWidth] = in[layout.Luma(evenWidth)];
    }
    const TRowRange rows = StripeBlockRows(start, count, dst.height, 1);
    for (std::int32_t r = rows.first; r < rows.last; ++r) {
        const bool pair = 2 * r + 1 < src.height;
        for (int k = 0; k < (pair ? 2 : 1); ++k)
            split(src.PixelAddress(0, 0, 2 * r + k), spare, chroma[k], pairs);
        kernels.SubSampleLine(chroma[0], mean, pairs, pair ? pairs : 0, 0, 1);
        kernels.SplitChromaPairs(mean, ChromaRow(dst, 1, r), ChromaRow(dst, 2, r), groups);
    }
    AlphaLines(src, dst, start, count);
}

} // namespace

const TColorConverterClass TYUVtoYUVConverter::Class = {"TYUVtoYUVConverter",
                                                        &TYUVtoYUVConverter::CanConvert,
                                                        &CreateColorConverter<TYUVtoYUVConverter>};

bool TYUVtoYUVConverter::CanConvert(EPixelFormat src, EPixelFormat dst) {
    const TPixelFormatInformation& info = PixelFormatInfo(src);
    return IsYuv(info) && (dst == PFMT_YUV420P || (IsDeep(info) && dst == EightBitTwin(src)));
}

TYUVtoYUVConverter::TYUVtoYUVConverter(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt,
                                       float /*brightness*/, float /*contrast*/,
                                       float /*saturation*/, TYUVStandard /*Standard*/)
    : TColorConverterBase(src_pix_fmt, dst_pix_fmt) {
    switch (RouteOf(src_pix_fmt, dst_pix_fmt)) {
    case ERoute::Planar:
        FRoutine = PlanarStripe;
        break;
    case ERoute::Nv12:
        FRoutine = Nv12Stripe;
        break;
    case ERoute::Packed422:
        FRoutine = Packed422Stripe;
        break;
    case ERoute::None:
        DebugOut("unsupported conversion YUV->YUV");
        break;
    }
}

} // namespace pelvor
