/*
 * Scales the cropped part of each picture into the unpadded part of an output picture. prepare
 * builds the output and a scaler for the current settings and input, and reuses both when it finds
 * no change; run scales with what prepare left and builds nothing itself. The text setters raise
 * FDirty to ask for a rebuild, and UnInit drops the scaler, so the next prepare that does not skip
 * makes a new one.
 */
#include "picture/filters/scale_filter.h"

#include <algorithm>
#include <cctype>

namespace pelvor {
namespace {

struct TScalerDicEntry {
    const char* name;
    EScaler value;
};

const TScalerDicEntry kScaleInterpolationTable[] = {
    {"box", SCALER_ZEL_BOX},           {"fastbox", SCALER_ZEL_FASTBOX},
    {"linear", SCALER_ZEL_LINEAR},     {"fastlinear", SCALER_ZEL_FASTLINEAR},
    {"cosine", SCALER_ZEL_COSINE},     {"spline", SCALER_ZEL_SPLINE},
    {"mitchell", SCALER_ZEL_MITCHELL}, {"cubic", SCALER_ZEL_CUBIC},
    {"hermite", SCALER_ZEL_HERMITE},   {"lanczos", SCALER_ZEL_LANCZOS},
    {"gaussian", SCALER_ZEL_GAUSSIAN}, {"blackman", SCALER_ZEL_BLACKMAN},
    {"hann", SCALER_ZEL_HANN},         {"hamming", SCALER_ZEL_HAMMING},
    {"sinsh", SCALER_ZEL_SINSH},
};

std::string Lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, and bytes above 127 are negative where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Equal shapes give exactly equal doubles, since both divisions round the same fraction: 1920x1080
// and 1280x720 both give 16/9. That lets run compare ratios with !=.
double Ratio(const TPictureRect& r) {
    return double(r.Width()) / double(r.Height());
}

} // namespace

EScaler InterpolationScaler(std::string_view name) {
    // Compared as given, so "LINEAR" misses this table and goes on to the scaler names; the
    // filter's own text arrives lowercased.
    for (const TScalerDicEntry& entry : kScaleInterpolationTable)
        if (name == entry.name) return entry.value;
    // The scaler table's names, so that a setting can choose any scaler, not only the own ones.
    const std::string lowered = Lowercased(std::string(name));
    for (int scaler = 0; scaler < kScalerCount; ++scaler) {
        const TScalerInformation& info = ScalerInfo(EScaler(scaler));
        if (lowered == Lowercased(info.shortname) || lowered == Lowercased(info.name))
            return EScaler(scaler);
    }
    return SCALER_ZEL_FASTLINEAR;
}

const PropertyTable& Tscale_filter::Table() {
    using S = Tscale_filter;
    // Built once, on the first call. The two text properties go through setters that lowercase and
    // raise FDirty; the numbers are bound straight to their fields.
    static const PropertyTable table(
        "Tscale_filter",
        {
            Parameter("width", &S::width, 0),
            Parameter("height", &S::height, 0),
            Prop("interpolation", &S::interpolation, &S::set_interpolation, std::string()),
            Prop("padding_method", &S::padding_method, &S::set_padding_method, std::string()),
            Parameter("crop_left", &S::crop_left, 0),
            Parameter("crop_top", &S::crop_top, 0),
            Parameter("crop_right", &S::crop_right, 0),
            Parameter("crop_bottom", &S::crop_bottom, 0),
            Parameter("pad_left", &S::pad_left, 0),
            Parameter("pad_top", &S::pad_top, 0),
            Parameter("pad_right", &S::pad_right, 0),
            Parameter("pad_bottom", &S::pad_bottom, 0),
            Parameter("pad_color", &S::pad_color, std::int64_t(0)),
        },
        &Timage_filter_base::Table());
    return table;
}

void Tscale_filter::set_interpolation(std::string value) {
    value = Lowercased(std::move(value));
    // Compared after lowercasing, so "Linear" set over "linear" asks for no rebuild.
    if (value == Finterpolation) return;
    Finterpolation = std::move(value);
    FDirty = true;
}

void Tscale_filter::set_padding_method(std::string value) {
    value = Lowercased(std::move(value));
    if (value == Fpadding_method) return;
    Fpadding_method = std::move(value);
    FDirty = true;
}

EImgPaddingMethod Tscale_filter::GetPaddingMethodEnum() const {
    for (std::size_t i = 0; i < std::size(kPaddingMethodNames); ++i)
        if (Fpadding_method == kPaddingMethodNames[i]) return EImgPaddingMethod(i);
    return IPM_AUTO;
}

void Tscale_filter::Reset() {
    Timage_filter_base::Reset();
    width = height = 0;
    set_interpolation("");
    set_padding_method("letterbox");
    crop_left = crop_top = crop_right = crop_bottom = 0;
    pad_left = pad_top = pad_right = pad_bottom = 0;
    pad_color = 0;
    // Raised by hand: the plain fields do not raise it, and the setters return early when their
    // text is unchanged.
    FDirty = true;
}

void Tscale_filter::UnInit() {
    Timage_filter_base::UnInit();
    std::lock_guard lock(StageLock());
    FScaler.reset();
}

Efilter_result Tscale_filter::prepare(TZelPictureBase& img, void*) {
    const bool no_geometry = crop_left == 0 && crop_top == 0 && crop_right == 0 &&
                             crop_bottom == 0 && pad_left == 0 && pad_top == 0 && pad_right == 0 &&
                             pad_bottom == 0;
    // Size alone is not enough to skip: a picture of the right size with another blend mode still
    // goes through the scaler.
    if (img.width == width && img.height == height && no_geometry &&
        img.blend_mode == BM_ALPHAIGNORE) {
        FDirty = false;
        return prSkip;
    }
    // Crops become edges: a width of 1920 with crops of 10 left and 20 right gives edges 10 and
    // 1900.
    const TPictureRect in_rect{crop_left, crop_top, img.width - crop_right,
                               img.height - crop_bottom};
    // Crops are compared through in_rect; pads, pad_color and the interpolation have no comparison
    // here and count only through FDirty. This must come before Fimg_in is overwritten, or the
    // picture would be compared with itself.
    const bool changed = FDirty || width != Fimg_out.width || height != Fimg_out.height ||
                         img.pixel_format != Fimg_out.pixel_format || !FScaler ||
                         !(in_rect == Fin_rect) || img.is_different(Fimg_in);
    Fimg_in = img;
    if (!changed) return prOk;
    // Dropped before the checks below, so after an early error run finds no scaler and the next
    // prepare tries again.
    FScaler.reset();
    Fout_rect = {pad_left, pad_top, width - pad_right, height - pad_bottom};
    Fin_rect = in_rect;
    // Sizes from the settings: an empty rectangle is an error, not a scaler made for it.
    if (Fin_rect.IsEmpty() || Fout_rect.IsEmpty() || crop_left < 0 || crop_top < 0 ||
        pad_left < 0 || pad_top < 0)
        return prError;
    // The output must exist in its new size before the padding is painted and the scaler is bound
    // to it.
    if (RebuildOutput(img, width, height, img.pixel_format) != prOk) return prError;
    Fimg_out.FillPaddingColor32(Fout_rect, TColor32(pad_color));
    FScaler = std::make_unique<TZelScaler>(Fimg_in, Fin_rect, Fimg_out, Fout_rect,
                                           GetInterpolationEnum());
    if (!FScaler->Initialized()) return prError;
    return prOk;
}

Efilter_result Tscale_filter::run(TZelPictureBase& img, void*) {
    if (!FScaler || !FScaler->Initialized()) return prError;
    // Bars where the picture's shape leaves room: only outside the picture's rectangle.
    if (Ratio(FScaler->SrcRect()) != Ratio(FScaler->DstRect()))
        Fimg_out.FillPaddingColor32(Fout_rect, TColor32(pad_color));
    if (!FScaler->scale(&img, &Fimg_out)) return prError;
    Fimg_out.sample_aspect_ratio = 1.0;
    return prOk;
}

} // namespace pelvor
