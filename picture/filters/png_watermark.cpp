/*
 * Lays a PNG over pictures in two stages, so that the costly part is not repeated for each one.
 * The bitmap is first scaled, converted to the output's pixel format and given its alpha plane,
 * and a scaler is set up that merges it at its place in Fimg_out. Run then copies the incoming
 * picture to the output and merges the prepared watermark over it. Changing the image or its
 * placement drops the merger and sets FDirty, which makes the next prepare build both again.
 */
#include "picture/filters/png_watermark.h"

#include <cmath>
#include <filesystem>

#include "picture/loaders/png_thumbnail.h"

namespace pelvor {
namespace {

// The nearest integer, halves to the even one.
std::int32_t NearestPixel(double v) {
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return std::int32_t(std::nearbyint(v));
}

} // namespace

Tpng_watermark::~Tpng_watermark() {
    Tpng_watermark::UnInit();
}

const PropertyTable& Tpng_watermark::Table() {
    using W = Tpng_watermark;
    static const PropertyTable table("Tpng_watermark",
                                     {
                                         Prop("image", &W::image, &W::set_image, std::string()),
                                         Parameter("blend_mode", &W::blend_mode, BM_ALPHAOVER),
                                         Parameter("alpha", &W::alpha, 255),
                                         Prop("left", &W::left, &W::set_left, 0.1),
                                         Prop("top", &W::top, &W::set_top, 0.1),
                                         Prop("scale", &W::scale, &W::set_scale, 0.1),
                                         Parameter("display_duration", &W::display_duration, 0.0),
                                     },
                                     &Timage_filter_base::Table());
    return table;
}

void Tpng_watermark::set_image(std::string value) {
    if (value == Fimage) return;
    FDirty = true;
    FMerger.reset();
    // The path is kept even if nothing can be loaded from it, so setting the same path again
    // returns early without another read. An empty path removes the image.
    Fimage = std::move(value);
    FPng.reset();
    std::error_code error;
    if (Fimage.empty() || !std::filesystem::is_regular_file(Fimage, error)) return;
    // The reader checks the file and refuses oversized pictures.
    if (auto png = ReadPngThumbnail(Fimage); png && !png->Bitmap.Empty())
        FPng = std::move(png->Bitmap);
}

void Tpng_watermark::SetPng(std::optional<TBitmap32> png) {
    FDirty = true;
    FMerger.reset();
    FPng = std::move(png);
    // An empty bitmap is stored as none, so a present FPng has pixels and build_watermark can
    // divide by its width and height.
    if (FPng && FPng->Empty()) FPng.reset();
}

void Tpng_watermark::SetPlacement(double& field, double value) {
    if (field == value) return;
    FDirty = true;
    FMerger.reset();
    field = value;
}

void Tpng_watermark::UnInit() {
    Timage_filter_base::UnInit();
    std::lock_guard lock(StageLock());
    // The merger is released before the watermark picture it was built on.
    FMerger.reset();
    Fimg_Watermark.free(true);
}

bool Tpng_watermark::build_watermark() {
    FMerger.reset();
    Fimg_Watermark.free(true);
    if (!FPng) return false;
    const double W = Fimg_out.width, H = Fimg_out.height;
    const double pw = FPng->Width(), ph = FPng->Height();
    // On a 1000x500 output with scale 0.1, a 200x100 PNG becomes 100x50. If it would cross the
    // right edge, it shrinks: at left 0.95 the width drops to 50 and the height to 25. The bottom
    // edge is handled second, and as that step only shrinks further, the width still fits.
    std::int32_t w = NearestPixel(W * Fscale);
    std::int32_t h = NearestPixel(ph / pw * w);
    if (w + W * Fleft > W) {
        w = NearestPixel(W - W * Fleft);
        h = NearestPixel(ph * w / pw);
    }
    if (h + H * Ftop > H) {
        h = NearestPixel(H - H * Ftop);
        w = NearestPixel(pw * h / ph);
    }
    // A position at or beyond the right or bottom edge leaves no size, and prepare then answers
    // prError.
    if (w <= 0 || h <= 0) return false;
    // The PNG at its place's size, then in the output's format with its alpha as a plane.
    TBitmap32 png = *FPng;
    TZelPictureBase source = TZelPictureBase::FromBitmap32(&png), scaled;
    source.blend_mode = BM_ALPHAIGNORE;
    if (!scaled.alloc(w, h, PFMT_BGRA32, false, false)) return false;
    if (!TZelScaler(source, scaled, SCALER_ZEL_LANCZOS).scale(nullptr, nullptr)) return false;
    if (!Fimg_Watermark.alloc(w, h, Fimg_out.pixel_format, true, false)) return false;
    TZelScaler into_format(scaled, Fimg_Watermark, SCALER_ZEL_FASTLINEAR);
    if (!into_format.Initialized() || !into_format.scale(nullptr, nullptr)) {
        Fimg_Watermark.free(true);
        return false;
    }
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* from = scaled.data[0] + std::int64_t(scaled.linesize[0]) * y;
        std::uint8_t* to = Fimg_Watermark.data[3] + std::int64_t(Fimg_Watermark.linesize[3]) * y;
        // The fourth byte of each B, G, R, A pixel is its alpha, so x = 2 reads byte 11. This
        // fills plane 3 with the PNG's own transparency after the colour conversion.
        for (std::int32_t x = 0; x < w; ++x)
            to[x] = from[4 * x + 3];
    }
    Fimg_Watermark.main_alpha = std::uint8_t(std::clamp(alpha, 0, 255));
    Fimg_Watermark.blend_mode = blend_mode;
    const std::int32_t x = NearestPixel(W * Fleft), y = NearestPixel(H * Ftop);
    // Source and target rectangles are both w by h, so this step merges without resizing.
    FMerger = std::make_unique<TZelScaler>(Fimg_Watermark, Fimg_Watermark.BoundsRect(), Fimg_out,
                                           TPictureRect{x, y, x + w, y + h}, SCALER_ZEL_FASTLINEAR);
    if (FMerger->Initialized()) return true;
    FMerger.reset();
    Fimg_Watermark.free(true);
    return false;
}

std::uint8_t Tpng_watermark::MainAlphaAt(double timestamp) const {
    if (display_duration <= 0) return std::uint8_t(std::clamp(alpha, 0, 255));
    // A full cycle lasts twice display_duration, rising and then falling. With a duration of 10,
    // timestamp 5 gives phase 0.25 and alpha 127, 10 gives 255, 15 gives 127 and 20 is back at 0.
    // The alpha setting plays no part while fading.
    const double cycles = timestamp / display_duration / 2;
    const double phase = cycles - std::floor(cycles);
    return std::uint8_t(phase < 0.5 ? 510 * phase : 510 * (1 - phase));
}

Efilter_result Tpng_watermark::prepare(TZelPictureBase& img, void*) {
    if (!FPng) return prSkip;
    if (FDirty || Changed(img, img.width, img.height)) {
        if (RebuildOutput(img, img.width, img.height, img.pixel_format) != prOk) return prError;
        // The merger was built for the former output, so a rebuilt output needs a new one.
        FMerger.reset();
    }
    if (!FMerger && !build_watermark()) return prError;
    return prOk;
}

Efilter_result Tpng_watermark::run(TZelPictureBase& img, void*) {
    if (!FMerger) return prError;
    if (!Fimg_out.copy(img)) return prError;
    // Strength and blend mode are set for each picture, so changing them needs no rebuild of the
    // watermark.
    Fimg_Watermark.main_alpha = MainAlphaAt(img.timestamp);
    Fimg_Watermark.blend_mode = blend_mode;
    return FMerger->scale(&Fimg_Watermark, &Fimg_out) ? prOk : prError;
}

} // namespace pelvor
