// The picture object: one picture record with a lifetime (owned planes go with the object)
// and constructors for the usual sources: a size and format, a 32-bit bitmap, another
// picture, a bitmap subtitle rectangle, a caller's planes. Format changes on the way in and
// out go through the colour converters; a missing or unready converter leaves the planes
// unwritten. Objects are not copied: a picture is shared by Map or by its record.
#pragma once

#include <memory>

#include "picture/core/picture_record.h"

namespace pelvor {

class TZelPicture {
public:
    TZelPicture() = default;
    TZelPicture(const TBitmap32* Bmp, EPixelFormat pix_fmt, bool with_alpha);
    TZelPicture(const TZelPicture* Src, EPixelFormat pix_fmt, bool with_alpha);
    TZelPicture(std::int32_t aWidth, std::int32_t aHeight, EPixelFormat pix_fmt, bool With_Alpha);
    TZelPicture(const AVSubtitleRect* Rect, EPixelFormat pix_fmt);
    ~TZelPicture();
    TZelPicture(const TZelPicture&) = delete;
    TZelPicture& operator=(const TZelPicture&) = delete;

    // A picture over a caller's planes (not owning): they must outlive it.
    static std::unique_ptr<TZelPicture> CreateRef(std::uint8_t* const data[4],
                                                  const std::int32_t linesize[4],
                                                  std::int32_t aWidth, std::int32_t aHeight,
                                                  EPixelFormat pix_fmt);

    TZelPictureBase* picture() { return &FPicture; }
    const TZelPictureBase* picture() const { return &FPicture; }
    const TPixelFormatInformation& infos() const { return FPicture.infos(); }
    TPictureRect BoundsRect() const { return FPicture.BoundsRect(); }
    EPixelFormat pixel_format() const { return FPicture.pixel_format; }
    std::int32_t width() const { return FPicture.width; }
    std::int32_t height() const { return FPicture.height; }
    std::uint8_t main_alpha() const { return FPicture.main_alpha; }
    bool own_buffer() const { return FPicture.own_buffer; }

    // Frees the planes, then allocates new ones.
    bool alloc(std::int32_t w, std::int32_t h, EPixelFormat pix_fmt, bool Alloc_Alpha,
               bool NoAlign);
    void unalloc();
    void Clear(TColor32 Color);

    // Makes this picture a copy of Src in pix_fmt (planes kept when size and format match);
    // null does nothing. A bitmap that is not opaque brings an alpha plane where the format
    // can have one.
    void Assign(const TBitmap32* Src, EPixelFormat pix_fmt, bool copy_Alpha);
    void Assign(const TZelPicture* Src, EPixelFormat pix_fmt, bool copy_Alpha);
    // A bitmap subtitle rectangle of 4, 16 or 256 colours in pix_fmt, with an alpha plane,
    // its size rounded up to pix_fmt's chroma blocks. False, this picture unchanged, for
    // another rectangle; false when memory or a converter is missing.
    bool AssignAvSubtitleRect(const AVSubtitleRect* Rect, EPixelFormat pix_fmt);
    // The bitmap becomes this picture's size and its pixels in B, G, R, A.
    void AssignTo(TBitmap32* Dst) const;

    // This picture becomes a view (not owning) of a bitmap's pixels or of another
    // picture's planes; the source must outlive it and is never freed through it.
    void Map(TBitmap32* Src);
    void Map(const TZelPicture* Src);

private:
    TZelPictureBase FPicture;
};

} // namespace pelvor
