// The picture record: up to four planes with their line sizes, the size, the pixel format
// and a few presentation attributes. A record either owns its planes or points into memory
// owned elsewhere (an FFmpeg frame, a bitmap, a caller's buffer) and must not outlive it.
//
// Records are copied by value. Copies of an owning record share its blocks: each copy holds
// a reference, so freeing one copy (or allocating over it) never pulls the planes from under
// another, and the blocks go when the last copy lets go of them.
//
// Owned planes: one 64-byte aligned block for planes 0-2 (and a palette), one for the
// alpha plane, each with 16 spare bytes; line sizes are multiples of 16 unless NoAlign.
// Samples of 9 to 16 bits are 16-bit words, as in FFmpeg frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "picture/core/av_records.h"
#include "picture/core/bitmap32.h"
#include "picture/core/pixel_format.h"

namespace pelvor {

struct TPictureRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;

    std::int32_t Width() const { return Right - Left; }
    std::int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TPictureRect&) const = default;
};

// The overlap of two rectangles; (0, 0, 0, 0) when they do not overlap.
TPictureRect IntersectRects(const TPictureRect& a, const TPictureRect& b);

struct TZelPictureBase {
    std::uint8_t* data[4] = {}; // plane 3 is always the optional alpha plane
    std::int32_t linesize[4] = {};
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t main_alpha = 0; // global opacity, 255 opaque
    EBlendingMode blend_mode = BM_ALPHAIGNORE;
    bool own_buffer = false;
    EPixelFormat pixel_format = PFMT_NONE;
    std::int32_t buffer_size = 0;   // bytes of the owned main block, spare bytes not counted
    double sample_aspect_ratio = 0; // 0: not set
    double timestamp = 0;
    EImageStructure structure = IMAGESTRUCTURE_COMPLETE;

    // Lifetime.
    void init() { *this = TZelPictureBase(); }
    // Owned planes for the size and format (PFMT_NONE: the record's own format). A size of
    // 0 or no format: true, nothing done. An owning record of that size and format keeps
    // its planes and contents (and gains an alpha plane when one is asked for and missing).
    // False for a negative or too large size, a format without a layout, or no memory.
    bool alloc(std::int32_t w, std::int32_t h, EPixelFormat pix_fmt, bool alloc_alpha,
               bool NoAlign);
    // One block of exactly alinesize x aheight bytes as plane 0, no format.
    bool alloc_buffer(std::int32_t alinesize, std::int32_t aheight);
    // Lets go of the planes; with cleanup the whole record is reset, without it the size,
    // format and attributes stay.
    void free(bool cleanup);

    // Queries.
    bool is_empty() const;
    bool has_alpha() const { return data[3] != nullptr; }
    const TPixelFormatInformation& infos() const { return PixelFormatInfo(pixel_format); }
    std::int32_t ff_pixfmt() const { return infos().ff_pixfmt; }
    void set_ff_pixfmt(std::int32_t av_format) { pixel_format = PixelFormatFromAV(av_format); }
    double display_aspect_ratio() const;
    void set_display_aspect_ratio(double ratio);
    TPictureRect BoundsRect() const { return {0, 0, width, height}; }
    // Samples per line of plane i (chroma planes: rounded up), 0 for a plane without lines.
    std::int32_t PlaneWidth(int plane) const;
    // Lines of plane i (chroma planes: rounded up), 0 for a plane without lines.
    std::int32_t PlaneHeight(int plane) const;
    // Bytes of the pixels of one line of plane i (interleaved chroma counts both samples).
    std::int64_t PlaneRowBytes(int plane) const;
    // Address of pixel (x, y) of a plane (taken modulo 4); null without that plane.
    std::uint8_t* PixelAddress(int plane, std::int32_t x, std::int32_t y) const;
    TPictureRect UVRect(const TPictureRect& YRect) const;
    bool is_different(const TZelPictureBase& src) const;
    bool is_equivalent(const TZelPictureBase& src) const { return !is_different(src); }
    // "<width>x<height> - <format name>", with " + Alpha plane" when there is one.
    std::string ToString() const;

    // Copying and mapping.
    // Makes this record an owning copy of src (planes re-allocated when size, format or an
    // alpha plane differ); false when src has no layout or memory runs out.
    bool copy(const TZelPictureBase& src);
    void copy_extras(const TZelPictureBase& src);
    // The alpha of every pixel from a byte map, one byte per pixel, Map advancing pix_inc
    // bytes per pixel; false without an alpha channel or plane.
    bool copy_alphamap(const std::uint8_t* Map, std::int32_t pix_inc);
    // Owning copy of FFmpeg planes given with their FFmpeg format and size.
    bool CopyAvPicture(const std::uint8_t* const src_data[4], const int src_linesize[4],
                       std::int32_t AvFormat, std::int32_t W, std::int32_t H);
    bool CopyAvFrame(const AVFrame& Src);
    // Points this record at FFmpeg planes (not owning).
    void MapAvPicture(std::uint8_t* const src_data[4], const int src_linesize[4], std::int32_t W,
                      std::int32_t H, EPixelFormat Pfmt);
    void MapAvPicture(std::uint8_t* const src_data[4], const int src_linesize[4], std::int32_t W,
                      std::int32_t H, std::int32_t AvFormat);
    // A bitmap subtitle rectangle of 4, 16 or 256 colours; false (record unchanged) for
    // anything else.
    bool MapAvSubtitleRect(const AVSubtitleRect& stt_rect, double Ts);
    // Points an FFmpeg frame at this picture's planes; nothing is copied.
    void MapToAVFrame(AVFrame& Dst) const;
    // A record over a frame's planes (not owning).
    static TZelPictureBase FromAVFrame(const AVFrame& Frame);
    // A PFMT_BGRA32 record over a bitmap's pixels (not owning); empty for null.
    static TZelPictureBase FromBitmap32(TBitmap32* Bmp32);
    // A new bitmap holding a copy of a PFMT_BGRA32 picture; null for any other format.
    std::unique_ptr<TBitmap32> ToBitmap32() const;
    // Writes the picture as a 32-bit bitmap file, converting it to PFMT_BGRA32 when needed;
    // false when no converter serves the format or the file cannot be written.
    bool SaveToFile(const std::filesystem::path& Path) const;

    // Geometry: moves the plane pointers to pixel (X, Y).
    void PixelOffset(std::int32_t X, std::int32_t Y);
    void ShrinkToRect(const TPictureRect& R);

    // Fills; each clips the rectangle to the picture first. Grey formats are full range,
    // like FFmpeg's grey formats.
    void FillRGB(const TPictureRect& fill_rect, std::uint8_t R, std::uint8_t G, std::uint8_t B,
                 std::uint8_t A);
    void FillRGB(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A) {
        FillRGB(BoundsRect(), R, G, B, A);
    }
    void FillColor32(const TPictureRect& fill_rect, TColor32 color);
    void FillColor32(TColor32 color) { FillColor32(BoundsRect(), color); }
    void FillYUV(const TPictureRect& fill_rect, std::uint8_t Y, std::uint8_t U, std::uint8_t V,
                 std::uint8_t A, bool full_scale);
    void FillYUV(std::uint8_t Y, std::uint8_t U, std::uint8_t V, std::uint8_t A, bool full_scale) {
        FillYUV(BoundsRect(), Y, U, V, A, full_scale);
    }
    void FillAlpha(const TPictureRect& fill_rect, std::uint8_t Alpha);
    void FillAlpha(std::uint8_t Alpha) { FillAlpha(BoundsRect(), Alpha); }
    // Fills the border outside pad_rect (the part of the picture it does not cover).
    void FillPaddingRGB(const TPictureRect& pad_rect, std::uint8_t R, std::uint8_t G,
                        std::uint8_t B, std::uint8_t A);
    void FillPaddingColor32(const TPictureRect& pad_rect, TColor32 color);
    void FillPaddingYUV(const TPictureRect& pad_rect, std::uint8_t Y, std::uint8_t U,
                        std::uint8_t V, std::uint8_t A, bool full_scale);

private:
    // The blocks behind data[] while the record (or a copy of it) owns them.
    std::shared_ptr<std::uint8_t> main_block;
    std::shared_ptr<std::uint8_t> alpha_block;

    bool AllocAlphaPlane(std::int32_t w, std::int32_t h);
};

using PZelPictureBase = TZelPictureBase*;

} // namespace pelvor
