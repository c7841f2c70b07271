/*
 * Gives a picture record the lifetime of an object and moves pixels into and out of it. Each
 * transfer first settles size, format and planes, then copies lines when the formats agree or runs
 * a colour converter when they differ. The record's own_buffer flag steers this: planes the object
 * owns can be reused, while a view made by Map is replaced by new planes before Assign writes.
 */
#include "picture/core/picture_object.h"

#include <cstring>

#include "picture/convert/color_converter.h"
#include "picture/convert/line_copies.h"
#include "picture/core/pixel_format.h"

namespace pelvor {
namespace {

// Runs the converter between the pictures' formats over the whole of src, when there is a
// ready one.
bool ConvertWhole(const TZelPictureBase& src, TZelPictureBase& dst) {
    // A false result means the destination was not fully converted. The Assign methods and
    // AssignTo do not pass it on, so their callers get no signal.
    const TColorConverterPtr converter =
        TColorConverters::Converter(src.pixel_format, dst.pixel_format);
    return converter && converter->Ready() && converter->Convert(src, dst, 0, src.height);
}

} // namespace

TZelPicture::TZelPicture(const TBitmap32* Bmp, EPixelFormat pix_fmt, bool with_alpha) {
    Assign(Bmp, pix_fmt, with_alpha);
}

TZelPicture::TZelPicture(const TZelPicture* Src, EPixelFormat pix_fmt, bool with_alpha) {
    Assign(Src, pix_fmt, with_alpha);
}

// A constructor cannot return alloc's result; a failed allocation shows as a record whose
// is_empty() is true.
TZelPicture::TZelPicture(std::int32_t aWidth, std::int32_t aHeight, EPixelFormat pix_fmt,
                         bool With_Alpha) {
    alloc(aWidth, aHeight, pix_fmt, With_Alpha, false);
}

TZelPicture::TZelPicture(const AVSubtitleRect* Rect, EPixelFormat pix_fmt) {
    AssignAvSubtitleRect(Rect, pix_fmt);
}

TZelPicture::~TZelPicture() {
    FPicture.free(true);
}

// Only addresses are stored and no block is attached, so destroying the picture frees none of the
// caller's planes.
std::unique_ptr<TZelPicture> TZelPicture::CreateRef(std::uint8_t* const data[4],
                                                    const std::int32_t linesize[4],
                                                    std::int32_t aWidth, std::int32_t aHeight,
                                                    EPixelFormat pix_fmt) {
    auto picture = std::make_unique<TZelPicture>();
    for (int p = 0; p < 4; ++p) {
        picture->FPicture.data[p] = data[p];
        picture->FPicture.linesize[p] = linesize[p];
    }
    picture->FPicture.width = aWidth;
    picture->FPicture.height = aHeight;
    picture->FPicture.pixel_format = pix_fmt;
    return picture;
}

bool TZelPicture::alloc(std::int32_t w, std::int32_t h, EPixelFormat pix_fmt, bool Alloc_Alpha,
                        bool NoAlign) {
    // Freeing first keeps the record's alloc from taking its reuse path, so new planes always
    // start zeroed.
    FPicture.free(true);
    return FPicture.alloc(w, h, pix_fmt, Alloc_Alpha, NoAlign);
}

void TZelPicture::unalloc() {
    FPicture.free(true);
}

void TZelPicture::Clear(TColor32 Color) {
    FPicture.FillColor32(Color);
}

void TZelPicture::Assign(const TBitmap32* Src, EPixelFormat pix_fmt, bool copy_Alpha) {
    if (!Src) return;
    const bool alpha = copy_Alpha || Src->DrawMode != TDrawMode::dmOpaque;
    if (Src->Width() != width() || Src->Height() != height() || pix_fmt != pixel_format() ||
        !own_buffer())
        alloc(Src->Width(), Src->Height(), pix_fmt, alpha, false);
    else
        FPicture.alloc(width(), height(), pix_fmt, alpha, false); // adds a missing alpha plane
    // Must follow the allocation, which may reset the whole record to its defaults.
    FPicture.main_alpha = Src->MasterAlpha;
    if (FPicture.is_empty()) return;
    // The cast is needed because FromBitmap32 takes a bitmap it could write to; here the view
    // serves only as a source.
    const TZelPictureBase bitmap = TZelPictureBase::FromBitmap32(const_cast<TBitmap32*>(Src));
    if (pix_fmt == PFMT_BGRA32)
        CopyLines(bitmap, FPicture, 0, height());
    else
        ConvertWhole(bitmap, FPicture);
}

void TZelPicture::Assign(const TZelPicture* Src, EPixelFormat pix_fmt, bool copy_Alpha) {
    if (!Src) return;
    // The copied record shares ownership of the blocks, so the pixels survive when alloc below
    // frees this picture's planes.
    const TZelPictureBase source = Src->FPicture; // shares the planes, even when Src is this
    // A view fails the own_buffer test and gets planes of its own, so assigning never writes into
    // the picture or bitmap it was mapped from.
    if (source.width != width() || source.height != height() || pix_fmt != pixel_format() ||
        !own_buffer())
        alloc(source.width, source.height, pix_fmt, copy_Alpha, false);
    FPicture.main_alpha = source.main_alpha;
    if (FPicture.is_empty() || source.is_empty()) return;
    if (pix_fmt != source.pixel_format) {
        ConvertWhole(source, FPicture);
        return;
    }
    CopyLines(source, FPicture, 0, height());
    // CopyLines is followed by a separate copy of the palette: 4 bytes for each of 1 << cbits
    // entries, 1024 bytes for 8 bits.
    if (infos().pixel_type == PT_PALETTE && source.data[1] && FPicture.data[1])
        std::memcpy(FPicture.data[1], source.data[1], std::size_t(4) << infos().cbits);
}

bool TZelPicture::AssignAvSubtitleRect(const AVSubtitleRect* Rect, EPixelFormat pix_fmt) {
    TZelPictureBase source;
    if (!Rect || !source.MapAvSubtitleRect(*Rect, 0) || source.is_empty())
        return false; // checked before anything of this picture changes
    const TPixelFormatInformation& info = PixelFormatInfo(pix_fmt);
    // Calls the record's alloc directly, so planes of the same size and format are reused. With a
    // chroma shift of 1, a 5x3 rectangle gets a 6x4 picture. Past this point a false result leaves
    // the picture already changed.
    if (!FPicture.alloc(RoundUpToBlock(Rect->w, info.x_chroma_shift),
                        RoundUpToBlock(Rect->h, info.y_chroma_shift), pix_fmt, true, false))
        return false;
    const TColorConverterPtr converter = TColorConverters::Converter(source.pixel_format, pix_fmt);
    // The line count comes from the rectangle, as the rounded-up picture can be taller than the
    // source.
    return converter && converter->Ready() && converter->Convert(source, FPicture, 0, Rect->h);
}

void TZelPicture::AssignTo(TBitmap32* Dst) const {
    // An empty picture sets the bitmap to an empty size and stops here. MasterAlpha and DrawMode
    // are not carried over.
    if (!Dst || !Dst->SetSize(width(), height()) || Dst->Empty()) return;
    TZelPictureBase bitmap = TZelPictureBase::FromBitmap32(Dst);
    if (pixel_format() == PFMT_BGRA32)
        CopyLines(FPicture, bitmap, 0, height());
    else
        ConvertWhole(FPicture, bitmap);
}

void TZelPicture::Map(TBitmap32* Src) {
    if (!Src) return;
    FPicture.free(true);
    FPicture = TZelPictureBase::FromBitmap32(Src);
}

void TZelPicture::Map(const TZelPicture* Src) {
    // Mapping a picture to itself must do nothing, because the free below would drop the very
    // planes to be shared.
    if (!Src || Src == this) return;
    FPicture.free(true);
    FPicture = Src->FPicture;
    // The copied record may say it owns its planes; clearing the flag makes a later Assign
    // allocate instead of writing into the source's pixels.
    FPicture.own_buffer = false;
}

} // namespace pelvor
