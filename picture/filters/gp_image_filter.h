// The ready-made picture chains. The lesser one converts to YUV420P, deinterlaces, rotates
// and equalizes; the full one then scales into the output size, cropping and padding for
// the output's aspect ratio by the padding method, and lays a PNG watermark over it.
#pragma once

#include "picture/filters/image_filter_base.h"
#include "picture/filters/picture_filters.h"
#include "picture/filters/png_watermark.h"
#include "picture/filters/scale_filter.h"

namespace pelvor {

class TLesserGpImageFilter : public Timage_filter_Chain {
public:
    TLesserGpImageFilter();
    Tpixelformat_filter& yuvconvert() const { return *Fyuvconvert; }
    Tdeinterlace_filter& deinterlace() const { return *Fdeinterlace; }
    Trotate_filter& rotate() const { return *Frotate; }
    Tequalizer_filter& equalize() const { return *Fequalize; }

private:
    Tpixelformat_filter* Fyuvconvert;
    Tdeinterlace_filter* Fdeinterlace;
    Trotate_filter* Frotate;
    Tequalizer_filter* Fequalize;
};

class TGpImageFilter : public TLesserGpImageFilter {
public:
    TGpImageFilter();
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    // One frame through the chain. False when a filter failed; pic_out is then the last
    // good picture. pic_out stays valid until the next frame.
    bool AVProcess(const TZelPictureBase& pic_in, TZelPictureBase& pic_out);

    // Derives the scale filter's crops and pads from the input geometry, the output and the
    // padding method, when any of them changed since the last time.
    void compute_filter(std::int32_t i_width, std::int32_t i_height, double i_par);

    std::string padding_method() const { return FScale->padding_method(); }
    void set_padding_method(std::string value);
    std::int32_t final_width() const { return FScale->width; }
    void set_final_width(std::int32_t value);
    std::int32_t final_height() const { return FScale->height; }
    void set_final_height(std::int32_t value);
    double final_display_aspect_ratio() const { return Ffinal_display_aspect_ratio; }
    void set_final_display_aspect_ratio(double value);
    // The output's pixel aspect ratio, from the display aspect ratio (1 when unset).
    double final_sample_aspect_ratio();
    void set_final_sample_aspect_ratio(double value);

    Tscale_filter& Scale() const { return *FScale; }
    Tpng_watermark& WaterMark() const { return *FWatermark; }
    std::int32_t input_width() const { return Finput_width; }
    std::int32_t input_height() const { return Finput_height; }

private:
    double final_sample_aspect_ratio_value() const;

    Tscale_filter* FScale;
    Tpng_watermark* FWatermark;
    double Ffinal_display_aspect_ratio = 0;
    std::int32_t Finput_width = 0, Finput_height = 0;
    double Finput_sample_aspect_ratio = 0;
    bool Fchanged = false;
};

} // namespace pelvor
