/*
 * Builds the ready-made chains and fits each input picture to the output size. AVProcess holds the
 * list lock while compute_filter turns the input geometry, rotation and padding method into crops
 * and pads on the scale filter, then runs the stages. The output size lives in the scale filter
 * itself, while the display aspect ratio is kept here. Fchanged, raised by the property setters,
 * forces the next computation.
 */
#include "picture/filters/gp_image_filter.h"

#include <cmath>

namespace pelvor {
namespace {

template <typename F> F* Append(Tfilter_chain& chain) {
    auto filter = std::make_unique<F>();
    // Taken before the move, which empties the unique_ptr; the chain owns the filter from then on.
    F* raw = filter.get();
    chain.Add(std::move(filter));
    return raw;
}

// Nearest integer, halves to the even one.
std::int64_t Nearest(double v) {
    return std::int64_t(std::nearbyint(v));
}

// Rounded up to a multiple of 2, negative values raised to 0.
std::int32_t Even(std::int64_t v) {
    const std::int64_t up = v % 2 == 0 ? v : v + (v > 0 ? 1 : 0);
    return std::int32_t(std::max<std::int64_t>(0, up));
}

} // namespace

// The order of the Append calls is the order the stages run in. Rotation comes before the scaling
// added by TGpImageFilter, which is why compute_filter works with the turned picture.
TLesserGpImageFilter::TLesserGpImageFilter() {
    Fyuvconvert = Append<Tpixelformat_filter>(*this);
    Fyuvconvert->set_auto_config(true);
    Fdeinterlace = Append<Tdeinterlace_filter>(*this);
    Frotate = Append<Trotate_filter>(*this);
    Fequalize = Append<Tequalizer_filter>(*this);
}

TGpImageFilter::TGpImageFilter() {
    FScale = Append<Tscale_filter>(*this);
    FWatermark = Append<Tpng_watermark>(*this);
    FScale->width = 640;
    FScale->height = 480;
}

const PropertyTable& TGpImageFilter::Table() {
    using G = TGpImageFilter;
    static const PropertyTable table(
        "TGpImageFilter",
        {
            Prop("padding_method", &G::padding_method, &G::set_padding_method),
            Prop("final_width", &G::final_width, &G::set_final_width),
            Prop("final_height", &G::final_height, &G::set_final_height),
            Prop("final_display_aspect_ratio", &G::final_display_aspect_ratio,
                 &G::set_final_display_aspect_ratio),
        },
        &Tfilter_chain::Table());
    return table;
}

void TGpImageFilter::set_padding_method(std::string value) {
    if (value == FScale->padding_method()) return;
    FScale->set_padding_method(std::move(value));
    Fchanged = true;
}

void TGpImageFilter::set_final_width(std::int32_t value) {
    if (value == FScale->width) return;
    FScale->width = value;
    // Two separate marks: this one is for the scale filter, Fchanged is for compute_filter, whose
    // crops and pads depend on the size.
    FScale->set_dirty();
    Fchanged = true;
}

void TGpImageFilter::set_final_height(std::int32_t value) {
    if (value == FScale->height) return;
    FScale->height = value;
    FScale->set_dirty();
    Fchanged = true;
}

void TGpImageFilter::set_final_display_aspect_ratio(double value) {
    if (value == Ffinal_display_aspect_ratio) return;
    Ffinal_display_aspect_ratio = value;
    // The scale filter does not hold this ratio, so it is not marked here; compute_filter marks it
    // if a crop or pad really changes.
    Fchanged = true;
}

double TGpImageFilter::final_sample_aspect_ratio() {
    if (Ffinal_display_aspect_ratio == 0) Ffinal_display_aspect_ratio = 1.0;
    return final_sample_aspect_ratio_value();
}

// Display ratio divided by the ratio of width to height in pixels: 640x480 shown at 16:9 gives 480
// * 1.778 / 640 = 1.333.
double TGpImageFilter::final_sample_aspect_ratio_value() const {
    return double(final_height()) * Ffinal_display_aspect_ratio / double(final_width());
}

void TGpImageFilter::set_final_sample_aspect_ratio(double value) {
    Ffinal_display_aspect_ratio = double(final_width()) * value / double(final_height());
}

void TGpImageFilter::compute_filter(std::int32_t i_width, std::int32_t i_height, double i_par) {
    if (i_par == 0) i_par = 1;
    const bool needed = i_width != Finput_width || i_height != Finput_height ||
                        i_par != Finput_sample_aspect_ratio || rotate().enabled_dirty() ||
                        FScale->enabled_dirty() || Fchanged;
    Fchanged = needed;
    if (!needed) return;
    Finput_width = i_width;
    Finput_height = i_height;
    Finput_sample_aspect_ratio = i_par;
    const EImageRotation rotation = rotate().rotation;
    // A quarter turn swaps the sides and inverts the pixel shape: 720x576 with ratio 16/15 counts
    // as 576x720 with 15/16.
    const bool quarter = rotation == ROTATE_LEFT || rotation == ROTATE_RIGHT;
    const double W = quarter ? i_height : i_width, H = quarter ? i_width : i_height;
    const double in_par = quarter ? 1 / i_par : i_par;
    const double fw = final_width(), fh = final_height();
    const double out_par =
        Ffinal_display_aspect_ratio == 0 ? 1 : fh * Ffinal_display_aspect_ratio / fw;
    // Guards the divisions below; the crops and pads keep their previous values.
    if (fw <= 0 || fh <= 0 || W <= 0 || H <= 0) {
        Fchanged = false;
        return;
    }
    // How far the input exceeds the output's shape, in input pixels. For 1920x1080 into 640x480
    // with square pixels, ew = 1920 - 1440 = 480 and eh = 1080 - 1440 = -360. The two never are
    // both positive, and Even turns the negative one into no crop.
    const double ew = W - (fw / fh) * (out_par / in_par) * H;
    const double eh = H - (fh / fw) * (in_par / out_par) * W;
    // Pads for each side in output pixels, for a picture of w x h after cropping. The 1920x1080
    // example gives ph = (480 - 360) / 2 = 60, while pw comes out negative and becomes 0.
    auto pads = [&](double w, double h) {
        const std::int32_t pw = Even(Nearest(fw - (w / h) * (in_par / out_par) * fh) / 2);
        const std::int32_t ph = Even(Nearest(fh - (h / w) * (out_par / in_par) * fw) / 2);
        return std::pair{pw, ph};
    };
    Tscale_filter& s = *FScale;
    // Marks the scale filter only on a real change, so recomputing the same geometry does not mark
    // it again.
    auto write = [&](std::int32_t& field, std::int32_t value) {
        if (field == value) return;
        field = value;
        s.set_dirty();
    };
    std::int32_t crop_x = 0, crop_y = 0, pad_x = 0, pad_y = 0;
    switch (s.GetPaddingMethodEnum()) {
    case IPM_AUTO:
        // Dividing by 4 crops half the excess, and pads covers the rest: in the example 120
        // columns go from each side, and the remaining 1680x1080 needs 34 rows above and below.
        crop_x = Even(Nearest(ew) / 4);
        crop_y = Even(Nearest(eh) / 4);
        std::tie(pad_x, pad_y) = pads(W - 2 * crop_x, H - 2 * crop_y);
        break;
    case IPM_STRETCH:
        break;
    case IPM_LETTERBOX:
        std::tie(pad_x, pad_y) = pads(W, H);
        break;
    case IPM_PANSCAN:
        // Cropping takes the whole excess, 240 columns a side in the example, so the pads stay 0.
        crop_x = Even(Nearest(ew) / 2);
        crop_y = Even(Nearest(eh) / 2);
        break;
    case IPM_USER:
        // The user's own values are kept, only made even and not negative: 5 becomes 6, -3 becomes
        // 0. Returning here keeps the writes below from replacing them.
        for (std::int32_t* v : {&s.crop_left, &s.crop_top, &s.crop_right, &s.crop_bottom,
                                &s.pad_left, &s.pad_top, &s.pad_right, &s.pad_bottom})
            write(*v, Even(*v));
        Fchanged = false;
        return;
    }
    write(s.crop_left, crop_x);
    write(s.crop_right, crop_x);
    write(s.crop_top, crop_y);
    write(s.crop_bottom, crop_y);
    write(s.pad_left, pad_x);
    write(s.pad_right, pad_x);
    write(s.pad_top, pad_y);
    write(s.pad_bottom, pad_y);
    Fchanged = false;
}

bool TGpImageFilter::AVProcess(const TZelPictureBase& pic_in, TZelPictureBase& pic_out) {
    auto lock = LockList();
    // Must come before RunStages so that the scale filter sees the new crops and pads on this very
    // frame.
    compute_filter(pic_in.width, pic_in.height, pic_in.sample_aspect_ratio);
    pic_out = pic_in;
    return RunStages(pic_out, nullptr);
}

} // namespace pelvor
