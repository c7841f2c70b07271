// The PNG watermark: lays a PNG, scaled to a fraction of the picture's width, over every
// picture at a fractional position, with its own alpha, or fading in and out over
// `display_duration` (in the pictures' timestamp unit).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "picture/core/bitmap32.h"
#include "picture/filters/image_filter_base.h"
#include "picture/filters/picture_enum_names.h"
#include "picture/scale/scaler.h"

namespace pelvor {

class Tpng_watermark : public Timage_filter_base {
public:
    Tpng_watermark() = default;
    ~Tpng_watermark() override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    EBlendingMode blend_mode = BM_ALPHAOVER;
    std::int32_t alpha = 255; // 0..255
    double display_duration = 0;

    const std::string& image() const { return Fimage; }
    // Reads the PNG file; an unreadable or missing one leaves no image (the filter skips).
    void set_image(std::string value);
    double left() const { return Fleft; }
    void set_left(double value) { SetPlacement(Fleft, value); }
    double top() const { return Ftop; }
    void set_top(double value) { SetPlacement(Ftop, value); }
    double scale() const { return Fscale; }
    void set_scale(double value) { SetPlacement(Fscale, value); }

    // The watermark as B, G, R, A pixels; none when there is none.
    const std::optional<TBitmap32>& Png() const { return FPng; }
    void SetPng(std::optional<TBitmap32> png);

    void UnInit() override;

protected:
    Efilter_result prepare(TZelPictureBase& img, void* extradata) override;
    Efilter_result run(TZelPictureBase& img, void* extradata) override;

private:
    void SetPlacement(double& field, double value);
    bool build_watermark();
    std::uint8_t MainAlphaAt(double timestamp) const;

    std::optional<TBitmap32> FPng;
    TZelPictureBase Fimg_Watermark;
    std::unique_ptr<TZelScaler> FMerger;
    std::string Fimage;
    double Ftop = 0.1, Fleft = 0.1, Fscale = 0.1;
};

} // namespace pelvor
