/*
 * Manages a picture record: the plane addresses, line sizes, dimensions and format that describe
 * pixels, plus shared ownership of the blocks behind them when the record allocated them. Copying
 * a record therefore shares the pixels, and only the copy methods duplicate them. alloc lays out
 * the planes of a format in one block with alpha in a second, while the mapping methods point the
 * same fields at foreign memory that must outlive the record. Later steps find a missing plane by
 * its null address or zero line size, so these fields have to be kept in step.
 */
#include "picture/core/picture_record.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/format.h"
#include "foundation/memory_helpers.h"
#include "picture/core/pixel_format.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace pelvor {
namespace {

constexpr std::size_t kBlockAlignment = 64;
// Extra bytes behind the last line, so that an access running slightly past the pixels stays
// inside the block.
constexpr std::int64_t kSpareBytes = 16;
// Leaves room below INT32_MAX for the spare bytes and the rounding to 64, and lets sizes and line
// sizes be cast to 32 bits without overflow.
constexpr std::int64_t kMaxBlockBytes = INT32_MAX - 256;

// A zero-initialised block of size bytes plus the spare bytes, or null.
std::shared_ptr<std::uint8_t> AllocateBlock(std::int64_t size) {
    if (size < 0 || size > kMaxBlockBytes) return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes become 116 with
    // the spare bytes, then 128. A size of 0 still gives a block of 64.
    const std::size_t bytes = AlignUp64(std::uint64_t(size + kSpareBytes), kBlockAlignment);
    auto* block = static_cast<std::uint8_t*>(std::aligned_alloc(kBlockAlignment, bytes));
    if (!block) return nullptr;
    std::memset(block, 0, bytes);
    // The deleter has to be std::free, the counterpart of aligned_alloc; the default delete would
    // not match.
    return {block, [](std::uint8_t* p) { std::free(p); }};
}

// Rounds up to a multiple of 16 unless the lines are to stay unpadded.
std::int64_t LineAlign(std::int64_t n, bool NoAlign) {
    // For example, a line of 100 bytes takes 112 when padded.
    return NoAlign ? n : std::int64_t(AlignUp64(std::uint64_t(n), 16));
}

// Bytes of `pixels` pixels of a packed or palette format (bit-packed formats round up).
std::int64_t PackedBytes(std::int64_t pixels, int bpp) {
    return (pixels * bpp + 7) / 8;
}

// Copies only the payload of each row, so the two sides may have different line sizes and the
// padding of the destination is left alone.
void CopyRows(const std::uint8_t* src, std::int64_t src_step, std::uint8_t* dst,
              std::int64_t dst_step, std::int64_t bytes, std::int32_t rows) {
    if (bytes <= 0) return;
    for (std::int32_t y = 0; y < rows; ++y, src += src_step, dst += dst_step)
        std::memcpy(dst, src, std::size_t(bytes));
}

} // namespace

TPictureRect IntersectRects(const TPictureRect& a, const TPictureRect& b) {
    const TPictureRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top),
                         std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    // Rectangles that do not meet would give crossed edges, such as Left 6 with Right 4; these are
    // replaced by the default rectangle so that callers get one form of empty.
    return r.IsEmpty() ? TPictureRect{} : r;
}

// Alpha lives in its own block, so it can be added to an existing picture without moving the other
// planes. pixel_format must be set before the call, as the sample size is taken from it. The lines
// are padded even when the main planes are not.
bool TZelPictureBase::AllocAlphaPlane(std::int32_t w, std::int32_t h) {
    const std::int64_t line = LineAlign(std::int64_t(w) * SampleBytes(infos()), false);
    // Checks by division that line * h stays within the limit; max keeps a height of 0 from
    // dividing by zero.
    if (line > kMaxBlockBytes / std::max(h, 1)) return false;
    alpha_block = AllocateBlock(line * h);
    if (!alpha_block) return false;
    data[3] = alpha_block.get();
    linesize[3] = std::int32_t(line);
    return true;
}

bool TZelPictureBase::alloc(std::int32_t w, std::int32_t h, EPixelFormat pix_fmt, bool alloc_alpha,
                            bool NoAlign) {
    if (pix_fmt == PFMT_NONE) pix_fmt = pixel_format;
    if (w < 0 || h < 0) return false;
    // Nothing to allocate counts as success and leaves the record as it was, so a caller that
    // needs pixels must also test is_empty(), as copy does.
    if (w == 0 || h == 0 || pix_fmt == PFMT_NONE) return true;
    const TPixelFormatInformation& info = PixelFormatInfo(pix_fmt);
    // A separate alpha plane is offered to planar formats whose alpha channel is plane 3, and to
    // packed formats of one to three channels. Packed formats with four channels get none.
    const bool alphaPossible =
        (info.pixel_type == PT_PLANAR && info.cpos[3] == 3) ||
        (info.pixel_type == PT_PACKED && info.nb_channels >= 1 && info.nb_channels <= 3);
    // Reuse path: the pixels are kept, not cleared, and at most a missing alpha plane is added.
    // NoAlign is not compared, so the existing line sizes stay whatever was asked for.
    if (own_buffer && data[0] && w == width && h == height && pix_fmt == pixel_format) {
        if (!alloc_alpha || has_alpha() || !alphaPossible) return true;
        return AllocAlphaPlane(w, h);
    }

    *this = TZelPictureBase();
    pixel_format = pix_fmt;
    // The height is rounded up to whole chroma blocks, so an odd last line still has its chroma:
    // with a shift of 1, h = 5 gives H = 6 and 3 chroma rows.
    const std::int64_t H = std::int64_t(AlignUp64(std::uint64_t(h), 1u << info.y_chroma_shift));
    const std::int64_t chromaRows = H >> info.y_chroma_shift;
    const std::int64_t chromaWidth = ShiftUp(w, info.x_chroma_shift);
    const int sample = SampleBytes(info);
    std::int64_t lines[3] = {};
    std::int64_t offsets[3] = {};
    std::int64_t size = 0;
    switch (info.pixel_type) {
    case PT_PLANAR: {
        if (info.nb_planes != 2 && info.nb_planes != 3) return false;
        lines[0] = LineAlign(std::int64_t(w) * sample, NoAlign);
        // Two planes: the second interleaves both chroma samples.
        lines[1] = LineAlign(chromaWidth * sample * (info.nb_planes == 2 ? 2 : 1), NoAlign);
        // Worked example for 100x50 with 8-bit samples and both chroma shifts 1: luma lines of 112
        // bytes give s0 = 5600, chroma lines of 50 padded to 64 give s1 = 64 * 25 = 1600. Plane 2
        // then starts at 5600, plane 1 at 7200, and the size is 8800.
        const std::int64_t s0 = lines[0] * H;
        const std::int64_t s1 = lines[1] * chromaRows;
        if (info.nb_planes == 3) {
            lines[2] = lines[1];
            offsets[2] = s0; // plane 2 lies in front of plane 1
            offsets[1] = s0 + s1;
            size = s0 + 2 * s1;
        } else {
            offsets[1] = s0;
            size = s0 + s1;
        }
        break;
    }
    case PT_PACKED: {
        // The width is rounded up to whole chroma groups before bytes are counted: 5 pixels of 16
        // bits with a shift of 1 count as 6, which is 12 bytes, padded to 16.
        const std::int64_t W = std::int64_t(AlignUp64(std::uint64_t(w), 1u << info.x_chroma_shift));
        lines[0] = LineAlign(PackedBytes(W, info.bpp), NoAlign);
        size = lines[0] * std::int64_t(AlignUp64(std::uint64_t(h), 2));
        break;
    }
    case PT_PALETTE:
        lines[0] = LineAlign(PackedBytes(w, info.bpp), NoAlign);
        // The palette follows the pixels as plane 1, and its line size is its full length in
        // bytes, 1024 for 8-bit indices. It is no row of samples, so code that walks planes has to
        // treat it apart.
        lines[1] = std::int64_t(4) << info.cbits;
        offsets[1] = lines[0] * h;
        size = offsets[1] + lines[1];
        break;
    case PT_HW:
        return false;
    }
    // Has to come before the casts to 32 bits below, which would cut a larger size.
    if (size > kMaxBlockBytes) {
        pixel_format = PFMT_NONE;
        return false;
    }
    // Set before the block is requested, so after a failed allocation the record has a size but no
    // data[0]. Both is_empty and the reuse test above look at data[0] for that reason.
    width = w;
    height = h;
    own_buffer = true;
    main_block = AllocateBlock(size);
    if (!main_block) return false;
    buffer_size = std::int32_t(size);
    for (int p = 0; p < 3; ++p) {
        // A plane the format lacks keeps its null address and zero line size, the marks by which
        // other methods recognise it as absent.
        if (lines[p] == 0) continue;
        linesize[p] = std::int32_t(lines[p]);
        data[p] = main_block.get() + offsets[p];
    }
    if (alloc_alpha && alphaPossible && info.pixel_type != PT_PALETTE)
        AllocAlphaPlane(w, h); // a missing alpha plane does not fail the picture
    return true;
}

// Gets a plain buffer of aheight lines without a pixel format; width and pixel_format are not set
// here. The lines have exactly alinesize bytes, with no padding added.
bool TZelPictureBase::alloc_buffer(std::int32_t alinesize, std::int32_t aheight) {
    *this = TZelPictureBase();
    // The product is formed in 64 bits, so large arguments cannot wrap round and pass the limit.
    if (alinesize <= 0 || aheight <= 0 || std::int64_t(alinesize) * aheight > kMaxBlockBytes)
        return false;
    main_block = AllocateBlock(std::int64_t(alinesize) * aheight);
    if (!main_block) return false;
    data[0] = main_block.get();
    linesize[0] = alinesize;
    buffer_size = alinesize * aheight;
    own_buffer = true;
    height = aheight;
    return true;
}

// With cleanup the record returns to its defaults; without it the size, format, blend settings and
// timestamp stay and only the planes go. A block itself is released when the last record sharing
// it lets go.
void TZelPictureBase::free(bool cleanup) {
    if (cleanup) {
        *this = TZelPictureBase();
        return;
    }
    main_block.reset();
    alpha_block.reset();
    std::fill(std::begin(data), std::end(data), nullptr);
    std::fill(std::begin(linesize), std::end(linesize), 0);
    buffer_size = 0;
    own_buffer = false;
}

bool TZelPictureBase::is_empty() const {
    // Size and planes are tested separately, because a record can have dimensions without pixels
    // after free(false) or a failed alloc.
    return width == 0 || height == 0 || data[0] == nullptr || linesize[0] == 0;
}

double TZelPictureBase::display_aspect_ratio() const {
    // For 720x576 with a sample ratio of 16/15 this gives 720 * 16 / 15 / 576 = 4/3. A sample
    // ratio of 0, which FromAVFrame stores when the frame has none, gives 0.
    return height == 0 ? 0 : width * sample_aspect_ratio / height;
}

void TZelPictureBase::set_display_aspect_ratio(double ratio) {
    sample_aspect_ratio = (height == 0 || width == 0) ? 0 : height * ratio / width;
}

// Counts samples, not bytes, and returns 0 for an absent plane. In a two-plane format a chroma
// sample here is a U and V pair, which PlaneRowBytes doubles.
std::int32_t TZelPictureBase::PlaneWidth(int plane) const {
    plane &= 3;
    if (linesize[plane] == 0) return 0;
    if (plane == 1 || plane == 2) return ShiftUp(width, infos().x_chroma_shift);
    return width;
}

std::int32_t TZelPictureBase::PlaneHeight(int plane) const {
    plane &= 3;
    if (linesize[plane] == 0) return 0;
    if (plane == 1 || plane == 2) return ShiftUp(height, infos().y_chroma_shift);
    return height;
}

// The bytes of one row that carry pixels, without padding. A two-plane 8-bit picture 5 pixels wide
// with a shift of 1 has 3 pairs, so 6 bytes in plane 1. The palette gives 0, which keeps it out of
// row copies.
std::int64_t TZelPictureBase::PlaneRowBytes(int plane) const {
    plane &= 3;
    const TPixelFormatInformation& info = infos();
    const std::int64_t samples = PlaneWidth(plane);
    if (plane == 3) return samples * SampleBytes(info);
    if (info.pixel_type == PT_PACKED || info.pixel_type == PT_PALETTE)
        return plane == 0 ? PackedBytes(samples, info.bpp) : 0;
    if (info.pixel_type != PT_PLANAR || plane >= info.nb_planes) return 0;
    const int interleaved = (plane == 1 && info.nb_planes == 2) ? 2 : 1;
    return samples * SampleBytes(info) * interleaved;
}

std::uint8_t* TZelPictureBase::PixelAddress(int plane, std::int32_t x, std::int32_t y) const {
    plane &= 3;
    if (!data[plane]) return nullptr;
    const TPixelFormatInformation& info = infos();
    const std::int64_t row = std::int64_t(linesize[plane]);
    if (plane == 3) return data[3] + row * y + std::int64_t(x) * SampleBytes(info);
    // For bit-packed formats this is the byte that contains the pixel: x = 10 at 1 bit per pixel
    // gives byte 1, and the position inside the byte is left to the caller.
    if (info.pixel_type != PT_PLANAR) return data[plane] + row * y + std::int64_t(x) * info.bpp / 8;
    const int sample = SampleBytes(info);
    if (plane == 0) return data[0] + row * y + std::int64_t(x) * sample;
    const int pair = info.nb_planes == 2 ? 2 : 1;
    // x and y are luma coordinates for each plane; for chroma they are shifted down to the sample
    // that covers the pixel.
    return data[plane] + row * (y >> info.y_chroma_shift) +
           std::int64_t(x >> info.x_chroma_shift) * sample * pair;
}

TPictureRect TZelPictureBase::UVRect(const TPictureRect& YRect) const {
    const TPixelFormatInformation& info = infos();
    // The shift works on unsigned values, so the coordinates must not be negative. All four edges
    // round down, the right and bottom ones included: with a shift of 1, 0 to 5 becomes 0 to 2.
    auto shift = [](std::int32_t v, int s) { return std::int32_t(std::uint32_t(v) >> s); };
    return {shift(YRect.Left, info.x_chroma_shift), shift(YRect.Top, info.y_chroma_shift),
            shift(YRect.Right, info.x_chroma_shift), shift(YRect.Bottom, info.y_chroma_shift)};
}

bool TZelPictureBase::is_different(const TZelPictureBase& src) const {
    return width != src.width || height != src.height || pixel_format != src.pixel_format;
}

std::string TZelPictureBase::ToString() const {
    std::string text = Format("%dx%d - %s", width, height, infos().name);
    if (has_alpha()) text += " + Alpha plane";
    return text;
}

bool TZelPictureBase::copy(const TZelPictureBase& src) {
    const TZelPictureBase source = src; // src may be this record itself
    // Planes that already fit are written in place, even if they are foreign memory set by a
    // mapping method, because own_buffer is not asked. Otherwise the old planes go first; the
    // copied record above keeps src's blocks alive through that when src is this record.
    if (is_different(source) || !data[0] || (source.has_alpha() && !has_alpha())) {
        free(true);
        if (!alloc(source.width, source.height, source.pixel_format, source.has_alpha(), false) ||
            is_empty())
            return false;
    }
    const TPixelFormatInformation& info = infos();
    const int planes = info.pixel_type == PT_PALETTE ? 1 : 4;
    for (int p = 0; p < planes; ++p) {
        // If only this picture has an alpha plane, it is skipped and keeps its old values.
        if (!data[p] || !source.data[p]) continue;
        CopyRows(source.data[p], source.linesize[p], data[p], linesize[p], PlaneRowBytes(p),
                 PlaneHeight(p));
    }
    if (info.pixel_type == PT_PALETTE && data[1] && source.data[1])
        std::memcpy(data[1], source.data[1], std::size_t(4) << info.cbits);
    // Comes last because a fresh alloc has reset these fields.
    copy_extras(source);
    return true;
}

void TZelPictureBase::copy_extras(const TZelPictureBase& src) {
    main_alpha = src.main_alpha;
    blend_mode = src.blend_mode;
    sample_aspect_ratio = src.sample_aspect_ratio;
    timestamp = src.timestamp;
    structure = src.structure;
}

// Replaces the alpha of the whole picture from a map without line padding: the value for (x, y) is
// at (y * width + x) * pix_inc. A pix_inc of 4 reads one channel of a 32-bit image, with Map
// pointing at that channel of the first pixel. Only 8-bit alpha is accepted.
bool TZelPictureBase::copy_alphamap(const std::uint8_t* Map, std::int32_t pix_inc) {
    const TPixelFormatInformation& info = infos();
    if (!Map || is_empty()) return false;
    if (info.pixel_type == PT_PLANAR) {
        if (!has_alpha() || SampleBytes(info) != 1) return false;
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* line = data[3] + std::int64_t(linesize[3]) * y;
            for (std::int32_t x = 0; x < width; ++x, Map += pix_inc)
                line[x] = *Map;
        }
        return true;
    }
    if (info.pixel_type != PT_PACKED || info.cpos[3] == kChannelAbsent || info.cbits != 8)
        return false;
    const int step = info.bpp / 8;
    const int channel = info.cpos[3] / 8;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* pixel = data[0] + std::int64_t(linesize[0]) * y + channel;
        for (std::int32_t x = 0; x < width; ++x, pixel += step, Map += pix_inc)
            *pixel = *Map;
    }
    return true;
}

// Turns the record into a view of the caller's planes. Its own blocks are let go first, and
// own_buffer is cleared so that alloc will not reuse the foreign memory. The aspect ratio,
// timestamp and structure are not touched.
void TZelPictureBase::MapAvPicture(std::uint8_t* const src_data[4], const int src_linesize[4],
                                   std::int32_t W, std::int32_t H, EPixelFormat Pfmt) {
    main_block.reset();
    alpha_block.reset();
    for (int p = 0; p < 4; ++p) {
        data[p] = src_data[p];
        linesize[p] = src_linesize[p];
    }
    width = W;
    height = H;
    pixel_format = Pfmt;
    main_alpha = 255;
    blend_mode = BM_ALPHAOVER;
    own_buffer = false;
    buffer_size = 0;
}

void TZelPictureBase::MapAvPicture(std::uint8_t* const src_data[4], const int src_linesize[4],
                                   std::int32_t W, std::int32_t H, std::int32_t AvFormat) {
    MapAvPicture(src_data, src_linesize, W, H, PixelFormatFromAV(AvFormat));
}

bool TZelPictureBase::CopyAvPicture(const std::uint8_t* const src_data[4],
                                    const int src_linesize[4], std::int32_t AvFormat,
                                    std::int32_t W, std::int32_t H) {
    const EPixelFormat format = PixelFormatFromAV(AvFormat);
    if (format == PFMT_NONE || W <= 0 || H <= 0 || !src_data[0]) return false;
    TZelPictureBase source;
    source.MapAvPicture(const_cast<std::uint8_t* const*>(src_data), src_linesize, W, H, format);
    // Only planar formats use the fourth address as an alpha plane; for the others it is cleared
    // so that copy does not take it for one.
    if (PixelFormatInfo(format).pixel_type != PT_PLANAR) source.data[3] = nullptr;
    // copy overwrites the blend settings, aspect ratio, timestamp and structure with those of the
    // temporary source, so this record's own values are saved and put back afterwards.
    const TZelPictureBase extras = *this;
    if (!copy(source)) return false;
    copy_extras(extras);
    return true;
}

bool TZelPictureBase::CopyAvFrame(const AVFrame& Src) {
    const bool copied = CopyAvPicture(Src.data, Src.linesize, Src.format, Src.width, Src.height);
    // Wraps the frame only to have its structure and aspect ratio worked out in one place. After a
    // successful copy the timestamp is still this record's earlier one.
    const TZelPictureBase mapped = FromAVFrame(Src);
    main_alpha = 255;
    blend_mode = BM_ALPHAIGNORE;
    structure = mapped.structure;
    sample_aspect_ratio = mapped.sample_aspect_ratio;
    return copied;
}

bool TZelPictureBase::MapAvSubtitleRect(const AVSubtitleRect& stt_rect, double Ts) {
    if (stt_rect.type != SUBTITLE_BITMAP || stt_rect.w < 0 || stt_rect.h < 0) return false;
    EPixelFormat format = PFMT_NONE;
    // The colour count must match a palette format exactly; any other number is refused before a
    // field has changed, so false leaves the record untouched.
    switch (stt_rect.nb_colors) {
    case 4:
        format = PFMT_PAL2;
        break;
    case 16:
        format = PFMT_PAL4;
        break;
    case 256:
        format = PFMT_PAL8;
        break;
    default:
        return false;
    }
    MapAvPicture(stt_rect.data, stt_rect.linesize, stt_rect.w, stt_rect.h, format);
    buffer_size = stt_rect.w * stt_rect.h;
    sample_aspect_ratio = 0;
    timestamp = Ts;
    structure = IMAGESTRUCTURE_COMPLETE;
    return true;
}

// Lends the planes to the frame: addresses are set but no buffer reference, so the frame does not
// keep the pixels alive and this record must outlast its use.
void TZelPictureBase::MapToAVFrame(AVFrame& Dst) const {
    for (int p = 0; p < 4; ++p) {
        Dst.data[p] = data[p];
        Dst.linesize[p] = linesize[p];
    }
    Dst.format = ff_pixfmt();
    Dst.width = width;
    Dst.height = height;
    Dst.interlaced_frame = structure;
    Dst.top_field_first = structure == IMAGESTRUCTURE_TOPFIELD;
    // The double becomes a fraction whose numerator and denominator are limited to INT_MAX, the
    // range of AVRational.
    Dst.sample_aspect_ratio = av_d2q(sample_aspect_ratio, INT_MAX);
}

TZelPictureBase TZelPictureBase::FromAVFrame(const AVFrame& Frame) {
    TZelPictureBase picture;
    for (int p = 0; p < 4; ++p) {
        picture.data[p] = Frame.data[p];
        picture.linesize[p] = Frame.linesize[p];
    }
    picture.pixel_format = PixelFormatFromAV(Frame.format);
    picture.width = Frame.width;
    picture.height = Frame.height;
    picture.main_alpha = 255;
    picture.blend_mode = BM_ALPHAIGNORE;
    picture.structure = Frame.interlaced_frame == 0   ? IMAGESTRUCTURE_COMPLETE
                        : Frame.interlaced_frame == 1 ? IMAGESTRUCTURE_TOPFIELD
                                                      : IMAGESTRUCTURE_BOTTOMFIELD;
    const AVRational sar = Frame.sample_aspect_ratio;
    // FFmpeg marks an unknown ratio with a zero numerator; a zero denominator would divide by
    // zero. Both become 0 here.
    picture.sample_aspect_ratio = (sar.num != 0 && sar.den != 0) ? av_q2d(sar) : 0;
    return picture;
}

// Gives a view of the bitmap's pixels with lines of exactly width * 4 bytes. A null or empty
// bitmap gives an empty record.
TZelPictureBase TZelPictureBase::FromBitmap32(TBitmap32* Bmp32) {
    TZelPictureBase picture;
    if (!Bmp32 || Bmp32->Empty()) return picture;
    picture.data[0] = reinterpret_cast<std::uint8_t*>(Bmp32->Bits());
    picture.linesize[0] = Bmp32->Width() * 4;
    picture.width = Bmp32->Width();
    picture.height = Bmp32->Height();
    picture.pixel_format = PFMT_BGRA32;
    picture.main_alpha = Bmp32->MasterAlpha;
    switch (Bmp32->DrawMode) {
    case TDrawMode::dmBlend:
        picture.blend_mode = BM_ALPHAOVER;
        break;
    case TDrawMode::dmCustom:
        picture.blend_mode = BM_ALPHAPLUS;
        break;
    case TDrawMode::dmTransparent:
        picture.blend_mode = BM_ALPHAMASTER;
        break;
    case TDrawMode::dmOpaque:
        picture.blend_mode = BM_ALPHAIGNORE;
        break;
    }
    return picture;
}

// Makes an independent copy that belongs to the caller. Only PFMT_BGRA32 is accepted; other
// formats have to go through a converter first.
std::unique_ptr<TBitmap32> TZelPictureBase::ToBitmap32() const {
    if (pixel_format != PFMT_BGRA32 || is_empty()) return nullptr;
    auto bitmap = std::make_unique<TBitmap32>();
    if (!bitmap->SetSize(width, height)) return nullptr;
    bitmap->MasterAlpha = main_alpha;
    bitmap->DrawMode = blend_mode == BM_ALPHAMASTER ? TDrawMode::dmTransparent
                       : blend_mode == BM_ALPHAOVER ? TDrawMode::dmBlend
                                                    : TDrawMode::dmOpaque;
    // The rows are copied one at a time because the record's lines may be padded while the
    // bitmap's are not.
    CopyRows(data[0], linesize[0], reinterpret_cast<std::uint8_t*>(bitmap->Bits()),
             std::int64_t(width) * 4, std::int64_t(width) * 4, height);
    return bitmap;
}

// Moves the origin by changing plane addresses only; the blocks still hold their original start,
// so releasing them is unaffected. Size and line sizes stay, so the caller must reduce the size,
// as ShrinkToRect does. Chroma moves in whole samples: with a shift of 1, X = 3 moves it by 1, the
// same as X = 2.
void TZelPictureBase::PixelOffset(std::int32_t X, std::int32_t Y) {
    const TPixelFormatInformation& info = infos();
    if (info.pixel_type == PT_HW) return;
    const int planes = info.pixel_type == PT_PALETTE ? 1 : 3; // the palette stays put
    std::uint8_t* moved[4] = {};
    for (int p = 0; p < planes; ++p)
        moved[p] = PixelAddress(p, X, Y);
    moved[3] = PixelAddress(3, X, Y);
    for (int p = 0; p < planes; ++p)
        data[p] = moved[p];
    data[3] = moved[3];
}

void TZelPictureBase::ShrinkToRect(const TPictureRect& R) {
    // Clipped before the origin moves, while BoundsRect still describes the whole picture. For
    // 100x80 and R = {10, 20, 200, 60} the result is {10, 20, 100, 60}: the origin moves by (10,
    // 20) and the size becomes 90x40. No pixels are copied.
    const TPictureRect clipped = IntersectRects(R, BoundsRect());
    PixelOffset(clipped.Left, clipped.Top);
    width = std::min(width, clipped.Width());
    height = std::min(height, clipped.Height());
}

} // namespace pelvor
