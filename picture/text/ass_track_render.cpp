// Rendering a track: libass's images (8-bit coverage, one colour each, in list order) drawn
// into a BGRA picture, a YUV 4:2:0 picture with alpha, a four-colour subtitle rectangle, or a
// bitmap. Every drawing is a straight-alpha "over" of the colour with alpha coverage x
// opacity.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "picture/convert/quad_color_quantizer.h"
#include "picture/kernels/blend_arithmetic.h"
#include "picture/kernels/pixel_kernels.h"
#include "picture/text/ass_track.h"
#include "picture/text/font_catalogue.h"

namespace pelvor {
namespace {

// 256 - transparency: 1 (invisible) to 256 (opaque).
int Opacity(const ASS_Image* image) {
    return 256 - static_cast<int>(image->color & 0xFF);
}

// The image colour as B, G, R (byte 3 zero).
TBGRA ImageColour(const ASS_Image* image) {
    // Libass packs a colour as R, G, B, transparency from the top byte down, so 0x11223300 becomes
    // B 0x33, G 0x22, R 0x11. The low byte is left to Opacity.
    return TBGRA{static_cast<std::uint8_t>(image->color >> 8),
                 static_cast<std::uint8_t>(image->color >> 16),
                 static_cast<std::uint8_t>(image->color >> 24), 0};
}

// Built with shifts, so the value is the same on either byte order: B 0x33, G 0x22, R 0x11, A 0
// give 0x00112233.
std::uint32_t PackedColour(TBGRA c) {
    return std::uint32_t(c.B) | std::uint32_t(c.G) << 8 | std::uint32_t(c.R) << 16 |
           std::uint32_t(c.A) << 24;
}

// One sample of alpha a over a sample of alpha da (straight alpha, rounded once).
std::uint8_t OverSample(int source, int a, int dest, int da) {
    // Besides saving work, this keeps the division below from meeting a zero total, which a == 0
    // with da == 0 would give.
    if (a == 0) return static_cast<std::uint8_t>(dest);
    // A fully transparent destination has no colour of its own to mix in, so the source is taken
    // whole whatever its alpha.
    if (a == 255 || da == 0) return static_cast<std::uint8_t>(source);
    // Both weights are alphas scaled by 255: the source weighs a * 255, and the destination what
    // shows through. Source 200 at a = 128 over 100 at da = 255 gives weights 32640 and 32385,
    // total 65025, and the result 150. Doubling numerator and divisor lets half a total be added
    // exactly, and the largest product still fits an int.
    const int below = da * (255 - a);
    const int total = a * 255 + below;
    return static_cast<std::uint8_t>((2 * (source * a * 255 + dest * below) + total) / (2 * total));
}

std::uint8_t OverAlpha(int a, int da) {
    // An opaque destination stays at 255 for every a, and over a transparent one the result is a
    // itself.
    return static_cast<std::uint8_t>(blend::DivideBy255(a * 255 + da * (255 - a)));
}

// The images over a BGRA picture whose top-left lies at `origin` in the frame.
void DrawImagesBGRA(const ASS_Image* images, std::uint8_t* pixels, std::int32_t stride,
                    std::int32_t origin_x, std::int32_t origin_y) {
    // The list is painted in order, so later images end up on top of earlier ones; libass relies
    // on this to put the text over its outline and shadow.
    for (const ASS_Image* image = images; image; image = image->next) {
        const int opacity = Opacity(image);
        // An opacity of 1 is a transparency of 255, which leaves nothing to see.
        if (opacity == 1) continue;
        const std::uint32_t colour = PackedColour(ImageColour(image));
        for (int r = 0; r < image->h; ++r) {
            // There is no clipping here: the caller must pass an origin and a buffer that hold the
            // images. The offsets are widened to 64 bits before multiplying so that a large
            // picture cannot overflow them.
            std::uint8_t* row = pixels + std::int64_t(image->dst_y - origin_y + r) * stride +
                                std::int64_t(image->dst_x - origin_x) * 4;
            // Exactly w bytes of coverage are offered per row, because libass does not promise
            // that the last row is padded out to the stride.
            PixelKernels().BlendColorMask32(image->bitmap + std::int64_t(r) * image->stride, row,
                                            image->w, colour, opacity);
        }
    }
}

// The coverage alpha of an image at (x, y) of the frame; 0 outside it.
int CoverageAt(const ASS_Image* image, int opacity, std::int32_t x, std::int32_t y) {
    // A chroma block can straddle the edge of an image, so positions outside it are asked for in
    // normal use and must not touch the bitmap.
    if (x < image->dst_x || y < image->dst_y || x >= image->dst_x + image->w ||
        y >= image->dst_y + image->h)
        return 0;
    const int m =
        image->bitmap[std::int64_t(y - image->dst_y) * image->stride + (x - image->dst_x)];
    return blend::MaskAlpha(m, opacity);
}

// "Over" in YUV: luma and alpha per pixel; each chroma sample once, with the mean coverage
// and the mean destination alpha of the luma block it stands for.
void DrawImagesYUV(const ASS_Image* images, TZelPictureBase& picture, const TPictureRect& box) {
    for (const ASS_Image* image = images; image; image = image->next) {
        const int opacity = Opacity(image);
        // An empty image covers nothing and may lie outside the box, which leaves it out.
        if (opacity == 1 || image->w <= 0 || image->h <= 0) continue;
        TBGRA yuv = ImageColour(image);
        // The conversion works in place, and one image has one colour, so it is done once here and
        // not per pixel.
        yuv.Convert_to_YCrCb(false, false);
        const int cy = yuv.Y(), cb = yuv.Cb(), cr = yuv.Cr();
        // From frame coordinates to picture coordinates; the chroma grid is therefore aligned to
        // the box and not to the frame.
        const std::int32_t x0 = image->dst_x - box.Left, y0 = image->dst_y - box.Top;
        // Chroma has to come before luma: it averages the destination alpha as it was before this
        // image, and the luma loop below overwrites that alpha. The shifts take in partly covered
        // blocks as well: an image at x0 = 3 with width 4 covers luma columns 3 to 6 and chroma
        // columns 1 to 3.
        for (std::int32_t row = y0 >> 1; row <= (y0 + image->h - 1) >> 1; ++row)
            for (std::int32_t col = x0 >> 1; col <= (x0 + image->w - 1) >> 1; ++col) {
                int coverage = 0, below = 0, samples = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const std::int32_t x = 2 * col + dx, y = 2 * row + dy;
                        // With an odd width or height the last block has fewer than four pixels.
                        // Its first pixel still lies in the picture, so samples is at least 1 and
                        // the divisions below are defined.
                        if (x >= picture.width || y >= picture.height) continue;
                        ++samples;
                        coverage += CoverageAt(image, opacity, x + box.Left, y + box.Top);
                        below += picture.data[3][std::int64_t(y) * picture.linesize[3] + x];
                    }
                // Rounded means over the pixels that exist: coverages 255, 255, 0, 0 give (510 +
                // 2) / 4 = 128.
                const int a = (coverage + samples / 2) / samples;
                const int da = (below + samples / 2) / samples;
                std::uint8_t& u = picture.data[1][std::int64_t(row) * picture.linesize[1] + col];
                std::uint8_t& v = picture.data[2][std::int64_t(row) * picture.linesize[2] + col];
                u = OverSample(cb, a, u, da);
                v = OverSample(cr, a, v, da);
            }
        for (int r = 0; r < image->h; ++r)
            for (int i = 0; i < image->w; ++i) {
                const int a =
                    blend::MaskAlpha(image->bitmap[std::int64_t(r) * image->stride + i], opacity);
                if (a == 0) continue;
                const std::int64_t x = x0 + i, y = y0 + r;
                std::uint8_t& luma = picture.data[0][y * picture.linesize[0] + x];
                std::uint8_t& alpha = picture.data[3][y * picture.linesize[3] + x];
                // Luma goes first because it needs the old alpha, which the next statement
                // replaces.
                luma = OverSample(cy, a, luma, alpha);
                alpha = OverAlpha(a, alpha);
            }
    }
}

// Script colour (R, G, B, transparency) as B, G, R, A.
TBGRA StyleColour(std::uint32_t rgba) {
    // The script stores transparency, so it is inverted into alpha: 0xFFFFFF00 becomes opaque
    // white.
    return TBGRA{static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba >> 16),
                 static_cast<std::uint8_t>(rgba >> 24),
                 static_cast<std::uint8_t>(255 - (rgba & 0xFF))};
}

// A frame of square pixels for measuring and drawing menu text.
void SetSquareFrame(Tass_renderer& renderer, std::int32_t width, std::int32_t height) {
    renderer.set_width(width);
    renderer.set_height(height);
    renderer.set_storage_aspect_ratio(1.0);
    renderer.set_display_aspect_ratio(1.0);
}

// Seconds to libass milliseconds, truncated or rounded (halves to even); times no frame can
// have (NaN, beyond a billion hours) give 0.
long long TimeMs(double seconds, bool rounded) {
    const double ms = seconds * 1000.0;
    // Written as a negated comparison because comparing with NaN is false, so NaN takes this exit
    // too. Casting such a value to an integer would be undefined.
    if (!(std::abs(ms) < 3.6e15)) return 0;
    // 1.9996 s is 1999 when truncated and 2000 when rounded.
    return static_cast<long long>(rounded ? std::nearbyint(ms) : ms);
}

} // namespace

// Gives the smallest box around the non-empty images, or the empty default box if there are none.
// Boxes (10,10)-(20,20) and (15,5)-(40,18) give (10,5)-(40,20).
TPictureRect ImageListBox(const ASS_Image* images) {
    TPictureRect box;
    for (const ASS_Image* image = images; image; image = image->next) {
        const TPictureRect r{image->dst_x, image->dst_y, image->dst_x + image->w,
                             image->dst_y + image->h};
        if (r.IsEmpty()) continue;
        // An empty box means that no image has been taken yet; merging with it would pull the
        // result towards its own corner.
        if (box.IsEmpty()) {
            box = r;
            continue;
        }
        box = {std::min(box.Left, r.Left), std::min(box.Top, r.Top), std::max(box.Right, r.Right),
               std::max(box.Bottom, r.Bottom)};
    }
    return box;
}

// The callers hold Fcs. The returned list belongs to the libass renderer and lasts until that
// renderer draws again or is destroyed, so it has to be used before the lock is released. The
// early exits report changed as 0.
ASS_Image* Tass_track::render_frame(long long time_ms, int& changed, Tass_renderer* renderer) {
    changed = 0;
    if (!renderer || !renderer->renderer()) return nullptr;
    if (!renderer->configured()) renderer->configure();
    // The style has to exist before the track is ensured; render_avrect also counts on at least
    // one style once images have come back.
    if (Fscript.styles.empty()) add_default_style();
    ensure_track();
    if (!ftrack) return nullptr;
    // The flag is cleared with the reset, so the caches are dropped once per override and serve
    // the following frames again.
    if (Foverride_applied) {
        renderer->reset_caches();
        Foverride_applied = false;
    }
    // Held to the end of the function, so it spans the libass call.
    auto fonts = Flib.render_lock();
    Fass_img = ass_render_frame(renderer->renderer(), ftrack, time_ms, &changed);
    return Fass_img;
}

ASS_Image* Tass_track::render(double timestamp, int& changed, Tass_renderer* renderer) {
    std::lock_guard lock(Fcs);
    // Truncates the time, as render_avrect does, while the two picture renderers round it.
    return render_frame(TimeMs(timestamp, false), changed, renderer);
}

TZelPicture* Tass_track::picture_for_box(EPixelFormat format, bool with_alpha) {
    // The picture is reused while size and format stay the same, so a pointer handed out earlier
    // can see its content change or be freed by a later call.
    if (!FBmp || FBmp->width() != Frect.Width() || FBmp->height() != Frect.Height() ||
        FBmp->pixel_format() != format)
        FBmp = std::make_unique<TZelPicture>(Frect.Width(), Frect.Height(), format, with_alpha);
    // The drawing functions blend over what is there, so a reused picture must start out
    // transparent.
    FBmp->Clear(0);
    FBmp->picture()->main_alpha = 255;
    FBmp->picture()->blend_mode = BM_ALPHAOVER;
    return FBmp.get();
}

TZelPicture* Tass_track::render_zel(double timestamp, int& changed, Tass_renderer* renderer,
                                    TPictureRect& dest_r) {
    std::lock_guard lock(Fcs);
    const ASS_Image* images = render_frame(TimeMs(timestamp, true), changed, renderer);
    // With nothing to show, dest_r keeps the value the caller gave it.
    if (!images) return nullptr;
    // Redraws if libass reports a change, if there is no picture yet, or if the last one was made
    // by render_zel_YUV. Otherwise the earlier drawing is returned. The track keeps ownership of
    // it.
    if (changed != 0 || !FBmp || FBmp->pixel_format() != PFMT_BGRA32) {
        Frect = ImageListBox(images);
        TZelPicture* picture = picture_for_box(PFMT_BGRA32, false);
        DrawImagesBGRA(images, picture->picture()->data[0], picture->picture()->linesize[0],
                       Frect.Left, Frect.Top);
    }
    dest_r = Frect;
    return FBmp.get();
}

TZelPicture* Tass_track::render_zel_YUV(double timestamp, int& changed, Tass_renderer* renderer,
                                        TPictureRect& dest_r) {
    std::lock_guard lock(Fcs);
    const ASS_Image* images = render_frame(TimeMs(timestamp, true), changed, renderer);
    if (!images) return nullptr;
    // Shares FBmp with render_zel, so alternating between the two redraws at each switch because
    // the format differs.
    if (changed != 0 || !FBmp || FBmp->pixel_format() != PFMT_YUV420P) {
        Frect = ImageListBox(images);
        TZelPicture* picture = picture_for_box(PFMT_YUV420P, true);
        DrawImagesYUV(images, *picture->picture(), Frect);
    }
    dest_r = Frect;
    return FBmp.get();
}

bool Tass_track::render_avrect(double timestamp, int& changed, Tass_renderer* renderer,
                               AVSubtitleRect& dest_r) {
    std::lock_guard lock(Fcs);
    // Cleared first so that a false return leaves null data pointers and a zero size.
    std::memset(&dest_r, 0, sizeof dest_r);
    const ASS_Image* images = render_frame(TimeMs(timestamp, false), changed, renderer);
    // A true return means a new rectangle was built; false with changed at 0 covers both an empty
    // frame and one that libass calls unchanged.
    if (!images || changed == 0) {
        changed = 0;
        return false;
    }
    Frect = ImageListBox(images);
    const std::int32_t w = Frect.Width(), h = Frect.Height();
    TQuadColorQuantizer quantizer;
    quantizer.init();
    // Entry 0 is transparent and serves as background; the other three come from the first style,
    // and the colours of every image have to be expressed with these four.
    quantizer.set_color(TBGRA{0, 0, 0, 0}, 0);
    const TAssStyleRecord& style = Fscript.styles.front();
    quantizer.set_color(StyleColour(style.PrimaryColour), 1);
    quantizer.set_color(StyleColour(style.OutlineColour), 2);
    quantizer.set_color(StyleColour(style.SecondaryColour), 3);

    std::uint8_t* indices = AllocPaddedBuffer(std::int64_t(w) * h);
    // A whole palette of 256 entries, as FFmpeg's bitmap subtitle encoders read one.
    std::uint8_t* palette = AllocPaddedBuffer(AVPALETTE_SIZE);
    if (!indices || !palette) {
        // av_free accepts null, so it does not matter which of the two allocations failed.
        av_free(indices);
        av_free(palette);
        return false;
    }
    std::memset(indices, 0, std::size_t(w) * std::size_t(h));
    std::memset(palette, 0, AVPALETTE_SIZE);
    TBGRA colours[4];
    quantizer.GetColors(colours);
    for (int i = 0; i < 4; ++i) {
        // Written byte by byte as B, G, R, A, which on a little-endian machine is FFmpeg's
        // 0xAARRGGBB palette word.
        const std::uint8_t bytes[4] = {colours[i].B, colours[i].G, colours[i].R, colours[i].A};
        std::memcpy(palette + 4 * i, bytes, 4);
    }
    for (const ASS_Image* image = images; image; image = image->next) {
        const int opacity = Opacity(image);
        TBGRA colour = ImageColour(image);
        for (int r = 0; r < image->h; ++r)
            for (int i = 0; i < image->w; ++i) {
                // Full coverage at opacity 256 gives 255, and at opacity 1 gives 255 >> 8 = 0, so
                // invisible images drop out without a test of their own.
                const int a = (image->bitmap[std::int64_t(r) * image->stride + i] * opacity) >> 8;
                if (a <= 0) continue;
                colour.A = static_cast<std::uint8_t>(a);
                // Indices cannot be blended: where images overlap, the last one with coverage at
                // the pixel replaces the index. Rows are w bytes apart, without padding.
                indices[std::int64_t(image->dst_y - Frect.Top + r) * w + image->dst_x - Frect.Left +
                        i] = static_cast<std::uint8_t>(quantizer.index_of(colour));
            }
    }
    dest_r.x = Frect.Left;
    dest_r.y = Frect.Top;
    dest_r.w = w;
    dest_r.h = h;
    dest_r.nb_colors = 4;
    dest_r.type = SUBTITLE_BITMAP;
    // From here the rectangle owns both buffers, and whoever takes it must release them with
    // FFmpeg's allocator.
    dest_r.data[0] = indices;
    dest_r.data[1] = palette;
    dest_r.linesize[0] = w;
    dest_r.linesize[1] = 0;
    return true;
}

// Sets the track up for one text in one style and renders it at time 0 with `renderer`.
bool Tass_track::draw_text(std::string_view text, const TTypeSettingEntry& Tse,
                           Tass_renderer& renderer) {
    prepare_menu();
    // With the script resolution equal to the frame, one script unit is one pixel.
    Fscript.PlayResX = renderer.width();
    Fscript.PlayResY = renderer.height();
    renderer.configure();
    Fscript.styles.clear();
    std::error_code error;
    // The overload with an error code makes an unreadable path count as no file and keeps it from
    // throwing.
    if (!Tse.Font().file_name().empty() &&
        std::filesystem::is_regular_file(Tse.Font().file_name(), error))
        Flib.add_font_file(Tse.Font().file_name());
    map_typesetting(Tse);
    clear_events();
    if (text.empty()) return false;
    // The text is the last field, so commas inside it remain text. The event runs for one minute
    // from 0, which takes in the time rendered below.
    process_data("Dialogue: Marked=0,0:00:00.00,0:01:00.00," + Tse.Name() + ",,0000,0000,0000,," +
                 std::string(text));
    int changed = 0;
    return render_frame(0, changed, &renderer) != nullptr;
}

bool Tass_track::compute_rect(std::string_view text, const TTypeSettingEntry& Tse,
                              TPictureRect& dest_rect) {
    std::lock_guard lock(Fcs);
    Tass_renderer renderer(Flib);
    // The frame is doubled both ways and the script resolution follows it in draw_text, so the box
    // is measured in pixels of the doubled frame.
    SetSquareFrame(renderer, 2 * Tse.RenderResX(), 2 * Tse.RenderResY());
    const bool drawn = draw_text(text, Tse, renderer);
    dest_rect = drawn ? ImageListBox(Fass_img) : TPictureRect{};
    // The images belong to the local renderer, which is destroyed on return, so the pointer must
    // not outlive it. The lock was declared first and is therefore released after the renderer is
    // gone.
    Fass_img = nullptr;
    return drawn;
}

bool Tass_track::render_text(std::string_view text, const TTypeSettingEntry& Tse,
                             TBitmap32& picture, TPictureRect* frame_box) {
    std::lock_guard lock(Fcs);
    Tass_renderer renderer(Flib);
    SetSquareFrame(renderer, Tse.RenderResX(), Tse.RenderResY());
    const bool drawn = draw_text(text, Tse, renderer);
    if (frame_box) *frame_box = {};
    if (drawn) {
        Frect = ImageListBox(Fass_img);
        if (frame_box) *frame_box = Frect;
        std::int32_t origin_x = 0, origin_y = 0;
        // A bitmap of exactly the render size receives the text at its place in the frame. One of
        // another size is resized to the text box: a box (100,600)-(500,650) makes it 400 by 50
        // with its origin at (100,600).
        if (picture.Width() != Tse.RenderResX() || picture.Height() != Tse.RenderResY()) {
            picture.SetSize(Frect.Width(), Frect.Height());
            origin_x = Frect.Left;
            origin_y = Frect.Top;
        }
        // DrawImagesBGRA does not clip, so the bitmap must reach the right and bottom edges of the
        // box before anything is written.
        if (picture.Width() >= Frect.Right - origin_x &&
            picture.Height() >= Frect.Bottom - origin_y)
            DrawImagesBGRA(Fass_img, reinterpret_cast<std::uint8_t*>(picture.Bits()),
                           picture.Width() * 4, origin_x, origin_y);
    }
    Fass_img = nullptr;
    return drawn;
}

} // namespace pelvor
