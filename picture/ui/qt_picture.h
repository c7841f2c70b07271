// Pictures and Qt: a QImage into a picture object, a picture drawn with a QPainter.
//
// A PFMT_BGRA32 picture is drawn as QImage::Format_ARGB32 (straight alpha, the bytes of its
// plane 0) and a PFMT_BGR24 picture as Format_BGR888; other formats are drawn through a
// PFMT_BGRA32 copy with alpha. The picture's blend mode chooses how it meets the painting:
//   BM_ALPHAIGNORE  copied (composition Source), alpha not looked at;
//   BM_ALPHAMASTER  over (SourceOver) with the opacity main_alpha / 255, pixel alpha ignored;
//   BM_ALPHAOVER    over with the pixel alpha and the opacity main_alpha / 255;
//   any other mode  nothing is drawn.
// The painter's own opacity multiplies in; its state is restored afterwards. A painter that
// cannot draw, or a format that cannot become BGRA, is reported to the log.
#pragma once

#include "picture/core/picture_object.h"

class QImage;
class QPainter;
class QRect;

namespace pelvor {

// Makes Picture a copy of Src in pix_fmt, converting through the colour converters. With
// copy_Alpha the image's alpha comes along; without it a translucent image is taken as drawn
// over black, opaque. A null image changes nothing; so does one that cannot be read, which
// is reported to the log.
void Assign(TZelPicture& Picture, const QImage& Src, EPixelFormat pix_fmt, bool copy_Alpha);

// The whole picture at its own size with its top left corner at (XOrg, YOrg).
void RenderTo(const TZelPicture& Picture, QPainter& Painter, int XOrg, int YOrg);
// The whole picture stretched into Dest.
void RenderTo(const TZelPicture& Picture, QPainter& Painter, const QRect& Dest);
// The Src part of the picture stretched into Dest.
void RenderTo(const TZelPicture& Picture, QPainter& Painter, const QRect& Src, const QRect& Dest);

} // namespace pelvor
