#include "picture/ui/qt_picture.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "foundation/log.h"
#include "picture/convert/color_converter.h"

namespace pelvor {
namespace {

// B, G, R, A bytes are Qt's ARGB32 pixels only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

struct TDrawingRule {
    EBlendingMode mode;
    QPainter::CompositionMode composition;
    bool pixel_alpha;        // the picture's own alpha takes part (BGRA only)
    bool main_alpha_opacity; // main_alpha / 255 multiplies the painter's opacity
};

constexpr TDrawingRule kDrawingRules[] = {
    {BM_ALPHAIGNORE, QPainter::CompositionMode_Source, false, false},
    {BM_ALPHAMASTER, QPainter::CompositionMode_SourceOver, false, true},
    {BM_ALPHAOVER, QPainter::CompositionMode_SourceOver, true, true},
};

const TDrawingRule* DrawingRule(EBlendingMode mode) {
    const auto rule = std::find_if(std::begin(kDrawingRules), std::end(kDrawingRules),
                                   [mode](const TDrawingRule& r) { return r.mode == mode; });
    return rule == std::end(kDrawingRules) ? nullptr : rule;
}

QImage::Format PlaneFormat(EPixelFormat format) {
    return format == PFMT_BGR24 ? QImage::Format_BGR888 : QImage::Format_ARGB32;
}

// Plane 0 as an image: shared when its lines are as QImage needs them (32-bit aligned, top
// down), else copied line by line. Null when memory runs out.
QImage PlaneImage(const TZelPictureBase& picture, QImage::Format format) {
    const auto address = reinterpret_cast<std::uintptr_t>(picture.data[0]);
    if (picture.linesize[0] > 0 && address % 4 == 0 && picture.linesize[0] % 4 == 0)
        return QImage(static_cast<const uchar*>(picture.data[0]), picture.width, picture.height,
                      picture.linesize[0], format);
    QImage copy(picture.width, picture.height, format);
    if (copy.isNull()) return copy;
    const auto row_bytes = std::size_t(picture.PlaneRowBytes(0));
    for (std::int32_t y = 0; y < picture.height; ++y)
        std::memcpy(copy.scanLine(y), picture.PixelAddress(0, 0, y), row_bytes);
    return copy;
}

// Draws a PFMT_BGRA32 or PFMT_BGR24 picture.
void DrawPlane(const TZelPictureBase& picture, QPainter& painter, const QRect& source,
               const QRect& target) {
    const TDrawingRule* rule = DrawingRule(picture.blend_mode);
    if (!rule) return;
    QImage image = PlaneImage(picture, PlaneFormat(picture.pixel_format));
    // Qt takes the fourth byte of RGB32 pixels as it finds it: the conversion sets it to 255.
    if (!rule->pixel_alpha && image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        AddLogFmt(LK_WARNING, "A %dx%d picture cannot be drawn: out of memory", picture.width,
                  picture.height);
        return;
    }
    painter.save();
    painter.setCompositionMode(rule->composition);
    if (rule->main_alpha_opacity)
        painter.setOpacity(painter.opacity() * picture.main_alpha / 255.0);
    painter.drawImage(target, image, source);
    painter.restore();
}

void Render(const TZelPicture& Picture, QPainter& painter, const QRect& source,
            const QRect& target) {
    const TZelPictureBase& picture = *Picture.picture();
    if (picture.is_empty() || source.isEmpty() || target.isEmpty()) return;
    if (!painter.isActive()) {
        AddLog(LK_WARNING, "A picture cannot be drawn: the painter is not active");
        return;
    }
    if (picture.pixel_format == PFMT_BGRA32 || picture.pixel_format == PFMT_BGR24) {
        DrawPlane(picture, painter, source, target);
        return;
    }
    const TColorConverterPtr converter =
        TColorConverters::Converter(picture.pixel_format, PFMT_BGRA32);
    if (!converter || !converter->Ready()) {
        AddLogFmt(LK_WARNING, "A %s picture cannot be drawn: it cannot be converted to BGRA",
                  Picture.infos().name);
        return;
    }
    TZelPicture bgra(&Picture, PFMT_BGRA32, true);
    if (bgra.picture()->is_empty()) {
        AddLogFmt(LK_WARNING, "A %dx%d picture cannot be drawn: out of memory", picture.width,
                  picture.height);
        return;
    }
    // The copy is drawn the way the picture asks, so an alpha plane is not lost on the way.
    bgra.picture()->blend_mode = picture.blend_mode;
    DrawPlane(*bgra.picture(), painter, source, target);
}

// The image's pixels as B, G, R, A bytes: straight alpha when kept, else over black.
QImage BgraPixels(const QImage& Src, bool keep_alpha) {
    if (!Src.hasAlphaChannel()) return Src.convertToFormat(QImage::Format_RGB32);
    if (keep_alpha) return Src.convertToFormat(QImage::Format_ARGB32);
    QImage opaque(Src.size(), QImage::Format_RGB32);
    if (opaque.isNull()) return opaque;
    opaque.fill(Qt::black);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, Src);
    return opaque;
}

} // namespace

void Assign(TZelPicture& Picture, const QImage& Src, EPixelFormat pix_fmt, bool copy_Alpha) {
    if (Src.isNull()) return;
    const QImage pixels = BgraPixels(Src, copy_Alpha);
    if (pixels.isNull() || pixels.bytesPerLine() > std::numeric_limits<std::int32_t>::max()) {
        AddLogFmt(LK_WARNING, "A %dx%d image cannot be taken into a picture", Src.width(),
                  Src.height());
        return;
    }
    // Only read: the view is the source of the copy below.
    std::uint8_t* const planes[4] = {const_cast<uchar*>(pixels.constBits()), nullptr, nullptr,
                                     nullptr};
    const std::int32_t line_sizes[4] = {std::int32_t(pixels.bytesPerLine()), 0, 0, 0};
    const auto view =
        TZelPicture::CreateRef(planes, line_sizes, pixels.width(), pixels.height(), PFMT_BGRA32);
    view->picture()->main_alpha = 255; // an image has no opacity of its own
    Picture.Assign(view.get(), pix_fmt, copy_Alpha);
}

void RenderTo(const TZelPicture& Picture, QPainter& Painter, int XOrg, int YOrg) {
    const QRect whole(0, 0, Picture.width(), Picture.height());
    Render(Picture, Painter, whole, whole.translated(XOrg, YOrg));
}

void RenderTo(const TZelPicture& Picture, QPainter& Painter, const QRect& Dest) {
    Render(Picture, Painter, QRect(0, 0, Picture.width(), Picture.height()), Dest);
}

void RenderTo(const TZelPicture& Picture, QPainter& Painter, const QRect& Src, const QRect& Dest) {
    Render(Picture, Painter, Src, Dest);
}

} // namespace pelvor
