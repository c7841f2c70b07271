/*
 * Holds the picture settings of a title's video streams and works out the crops, pads and sizes
 * that fit an input picture into the output frame. The list hands its items the output size and
 * the wide flag; ComputeWithInput then derives the geometry, and the resize queries read the sizes
 * it stored. Setters such as set_pad_color mark the item changed and tell its subscribers, while
 * bulk paths write fields directly. Copies run over the property table plus some fields added by
 * hand. Settings reach a filter chain as text lines and come back field by field.
 */
#include "picture/settings/image_processing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/format.h"
#include "foundation/usable_processors.h"
#include "picture/filters/gp_image_filter.h"
#include "picture/filters/picture_enum_names.h"
#include "picture/settings/settings_enum_names.h"

namespace pelvor {
namespace {

// NearestFinite integer, halves to even; 0 for a value that is not finite.
long NearestFinite(double value) {
    // std::lrint has no defined result for infinity or NaN, which the ratios in ComputeWithInput
    // can yield when a size or aspect is 0.
    return std::isfinite(value) ? std::lrint(value) : 0;
}

// Rounded up to a multiple of the alignment, 0 when negative.
int Aligned(long value, int alignment) {
    // This is what turns a negative excess in ComputeWithInput into no crop or no pad.
    if (value <= 0) return 0;
    // 5 becomes 6 with an alignment of 2 and 8 with an alignment of 8.
    return int((value + alignment - 1) / alignment * alignment);
}

// The studio-range rows the pad colour is written with: Y, Cr, Cb of R, G, B.
constexpr double kPadRows[3][3] = {
    {0.2989, 0.5866, 0.1145}, {0.5, -0.41869, -0.08131}, {-0.16874, -0.33126, 0.5}};
// Luma 0 to 255 is squeezed into the 219 steps from 16 to 235, chroma into the 223 steps from 16
// to 239 around 128.
constexpr double kLumaScale = 219.0 / 255.0;
constexpr double kChromaScale = 223.0 / 255.0;

using Matrix3 = std::array<std::array<double, 3>, 3>;

// The inverse of the rows, so that reading the pad colour undoes writing it.
const Matrix3& InversePadRows() {
    static const Matrix3 inverse = [] {
        const auto& m = kPadRows;
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        Matrix3 result;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // The cyclic indices give each cofactor its sign without a separate factor, and
                // taking rows from c and columns from r transposes the result, as an inverse
                // needs.
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                result[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
            }
        }
        return result;
    }();
    return inverse;
}

// The pad colour table's entry for a colour: Y, Cr, Cb in studio range, then 0.
std::array<std::int32_t, 4> PadColorEntry(TColor32 color) {
    // The alpha byte is not read. Black gives {16, 128, 128, 0}, white {235, 128, 128, 0} and pure
    // red {81, 239, 90, 0}; red's Cr lies at the edge of the range, where the clamp keeps rounding
    // from passing 239.
    const double rgb[3] = {double((color >> 16) & 0xFF), double((color >> 8) & 0xFF),
                           double(color & 0xFF)};
    auto row = [&](int r) {
        return kPadRows[r][0] * rgb[0] + kPadRows[r][1] * rgb[1] + kPadRows[r][2] * rgb[2];
    };
    return {std::int32_t(std::clamp<long>(NearestFinite(row(0) * kLumaScale + 16), 16, 235)),
            std::int32_t(std::clamp<long>(NearestFinite(row(1) * kChromaScale) + 128, 16, 239)),
            std::int32_t(std::clamp<long>(NearestFinite(row(2) * kChromaScale) + 128, 16, 239)), 0};
}

// The steps around a colour, up to two per channel, nearest first.
const std::vector<std::array<int, 3>>& PadColorSearchSteps() {
    static const std::vector<std::array<int, 3>> steps = [] {
        std::vector<std::array<int, 3>> all;
        for (int r = -2; r <= 2; ++r)
            for (int g = -2; g <= 2; ++g)
                for (int b = -2; b <= 2; ++b)
                    all.push_back({r, g, b});
        // Orders by the largest single change, then by the sum, so {1, 1, 1} comes before {2, 0,
        // 0}.
        auto distance = [](const std::array<int, 3>& s) {
            const int a = std::abs(s[0]), b = std::abs(s[1]), c = std::abs(s[2]);
            return std::pair(std::max({a, b, c}), a + b + c);
        };
        // {0, 0, 0} sorts first, so the unmodified colour is tried before its neighbours; a stable
        // sort keeps ties in a fixed order.
        std::ranges::stable_sort(all, {}, distance);
        return all;
    }();
    return steps;
}

// pp_name is the bare name PP_string returns. Each friendly text that is not empty ends in ", "
// because Friendly_PP_String joins the parts and cuts the last two characters.
struct TDeinterlaceText {
    const char* pp_name;
    const char* friendly;
};

// By EImgDeinterleaveMethod.
constexpr TDeinterlaceText kDeinterlaceTexts[] = {
    {"", ""},
    {"linblenddeint", "deinterleave (linear blend), "},
    {"linipoldeint", "deinterleave (linear interpolate), "},
    {"cubicipoldeint", "deinterleave (cubic interpolate), "},
    {"mediandeint", "deinterleave (median value), "},
    {"lowpass5", "deinterleave (FIR lowpass 5), "},
    {"", "deinterleave (FFMPEG), "},
    {"", ""},
};

// A value past the table reads the last row, whose texts are empty.
const TDeinterlaceText& DeinterlaceText(EImgDeinterleaveMethod method) {
    return kDeinterlaceTexts[std::min<std::size_t>(method, std::size(kDeinterlaceTexts) - 1)];
}

// The declared properties a settings copy leaves alone: they name the stream, or belong to the
// title rather than to the stream's settings.
bool IsIdentityProperty(const PropertyInfo& prop) {
    // Copying "wide" would pass through set_wide to Dest's owner and so change every item of that
    // title.
    for (std::string_view name : {"wide", "stream_uid", "Queue_Pos"})
        if (SamePropertyName(prop.name, name)) return true;
    return false;
}

} // namespace

const PropertyTable& TImageProcessing::Table() {
    using T = TImageProcessing;
    // CopySettingsTo walks this list, so a setting added here is copied without further code
    // unless IsIdentityProperty names it. State that is not listed, such as the sizes, has to be
    // copied there by hand.
    static const PropertyTable table(
        "TImageProcessing",
        {
            Prop("scaler", &T::scaler, &T::set_scaler, SCALER_ZEL_FASTLINEAR),
            Prop("equalize", &T::equalize, &T::set_equalize, false),
            Prop("brightness", &T::brightness, &T::set_brightness, 0.0),
            Prop("contrast", &T::contrast, &T::set_contrast, 1.0),
            Prop("saturation", &T::saturation, &T::set_saturation, 1.0),
            Prop("gamma", &T::gamma, &T::set_gamma, 1.0),
            Prop("rotation", &T::rotation, &T::set_rotation, ROTATE_NONE),
            Prop("deinterleave_method", &T::deinterleave_method, &T::set_deinterleave_method,
                 IDM_NONE),
            Prop("max_threads", &T::max_threads, &T::set_max_threads, 1),
            Prop("padding_method", &T::padding_method, &T::set_padding_method, IPM_LETTERBOX),
            Prop("pad_left", &T::pad_left, &T::set_pad_left, 0),
            Prop("pad_right", &T::pad_right, &T::set_pad_right, 0),
            Prop("pad_top", &T::pad_top, &T::set_pad_top, 0),
            Prop("pad_bottom", &T::pad_bottom, &T::set_pad_bottom, 0),
            Prop("pad_color", &T::stored_pad_color, &T::set_stored_pad_color,
                 std::int32_t(0xFF000000u)),
            Prop("crop_left", &T::crop_left, &T::set_crop_left, 0),
            Prop("crop_top", &T::crop_top, &T::set_crop_top, 0),
            Prop("crop_right", &T::crop_right, &T::set_crop_right, 0),
            Prop("crop_bottom", &T::crop_bottom, &T::set_crop_bottom, 0),
            // The title's flag: no default of its own.
            Prop("wide", &T::wide, &T::set_wide),
            Prop("stream_uid", &T::stored_stream_uid, &T::set_stored_stream_uid, 0),
            // Kept for an item with a stream as well: a table has no per-item condition, and
            // the position is only read back.
            Prop("Queue_Pos", &T::stored_Queue_Pos, &T::set_stored_Queue_Pos, 0),
        });
    return table;
}

TImageProcessing::TImageProcessing(TImageProcessings* owner) : Fowner(owner) {
    // Clear leaves the wide flag and the pad colour table alone, so both are set up separately
    // below; {16, 128, 128, 0} is black.
    Clear();
    if (Fowner) Fwide = Fowner->Wide();
    for (auto& entry : Fpad_color_table)
        entry = {16, 128, 128, 0};
}

TImageProcessing::~TImageProcessing() {
    // Runs while the members are still intact, so the callback can read the settings; the
    // reference is dead once it returns and must not be kept.
    if (OnDestroy) OnDestroy(*this);
}

// Writes the fields directly, so nothing is marked changed and no subscriber is told. Rotation,
// pad colour, sizes and the stream's identity keep their values.
void TImageProcessing::Clear() {
    Fcontrast = 1;
    Fbrightness = 0;
    Fgamma = 1;
    Fsaturation = 1;
    Fequalize = false;
    Fscaler = SCALER_ZEL_FASTLINEAR;
    Fdeinterleave_method = IDM_NONE;
    Fpadding_method = IPM_LETTERBOX;
    Fpad_left = Fpad_right = Fpad_top = Fpad_bottom = 0;
    Fcrop_left = Fcrop_right = Fcrop_top = Fcrop_bottom = 0;
    Fmax_threads = 1;
}

// On top of the settings, Dest takes over the stream id and queue position; the wide flag stays
// that of Dest's title.
void TImageProcessing::AssignTo(TImageProcessing& Dest) const {
    CopySettingsTo(Dest);
    Dest.Fstream_uid = Fstream_uid;
    Dest.FQueue_Pos = FQueue_Pos;
}

void TImageProcessing::CopySettingsTo(TImageProcessing& Dest) const {
    if (&Dest == this) return;
    // Goes through Dest's setters, so they apply their own checks and change marks.
    for (const PropertyInfo& prop : Table().All())
        if (!IsIdentityProperty(prop)) prop.Set(Dest, prop.Get(*this));
    Dest.Fwidth_before_resize = Fwidth_before_resize;
    Dest.Fheight_before_resize = Fheight_before_resize;
    Dest.Fwidth_after_resize = Fwidth_after_resize;
    Dest.Fheight_after_resize = Fheight_after_resize;
    Dest.Finput_height = Finput_height;
    Dest.Finput_width = Finput_width;
    Dest.Ffinal_height = Ffinal_height;
    Dest.Ffinal_width = Ffinal_width;
    // The colour read back may differ from the written one by a step; the table is exact.
    Dest.Fpad_color_table = Fpad_color_table;
    // Must follow the property loop, which has just stored the colour read back; set_pad_color
    // compares with this field and fill_options writes it out.
    Dest.Fpad_color = Fpad_color;
}

// Crops, pads, sizes and colour values play no part: two items that differ only in these are
// equal.
bool TImageProcessing::Equal(const TImageProcessing& Dest) const {
    return Fscaler == Dest.Fscaler && Fdeinterleave_method == Dest.Fdeinterleave_method &&
           Fequalize == Dest.Fequalize;
}

// The range test relies on the enum keeping the methods that have a pp_name in one run; IDM_FFMPEG
// has none and does not count.
bool TImageProcessing::need_PP() const {
    return Fequalize ||
           (Fdeinterleave_method >= IDM_LINEAR_BLEND && Fdeinterleave_method <= IDM_FIR_LOWPASS);
}

std::string TImageProcessing::PP_string() const {
    return DeinterlaceText(Fdeinterleave_method).pp_name;
}

std::string TImageProcessing::Friendly_PP_String() const {
    std::string text = Fequalize ? "adjust contrast/brightness, " : "";
    text += DeinterlaceText(Fdeinterleave_method).friendly;
    // Drops the trailing ", ". The test for empty matters, as size() - 2 would wrap round on an
    // empty text.
    if (!text.empty()) text.resize(text.size() - 2);
    return text;
}

std::string TImageProcessing::Friendly_resampler_string() const {
    return ScalerInfo(Fscaler).shortname;
}

std::uint32_t TImageProcessing::soft_scaler_flags(bool CheckDimensions) const {
    // Both directions have to shrink: 720x576 to 352x576 does not count, as the height stays the
    // same.
    const bool reduces = width_after_resize() < Fwidth_before_resize &&
                         height_after_resize() < Fheight_before_resize;
    // SCALER_IPP_SUPER is kept for pure reductions; otherwise the Lanczos mode of the same
    // provider is answered, so the caller can pass the number to the same library.
    if (Fscaler == SCALER_IPP_SUPER && CheckDimensions && !reduces)
        return std::uint32_t(ScalerInfo(SCALER_IPP_LANCZOS).enum_value);
    return std::uint32_t(ScalerInfo(Fscaler).enum_value);
}

bool TImageProcessing::crop() const {
    return Fcrop_top > 0 || Fcrop_left > 0 || Fcrop_right > 0 || Fcrop_bottom > 0;
}

bool TImageProcessing::pad() const {
    // Pads may still be stored under IPM_STRETCH, but they are not applied there.
    return Fpadding_method != IPM_STRETCH &&
           (Fpad_left > 0 || Fpad_right > 0 || Fpad_top > 0 || Fpad_bottom > 0);
}

bool TImageProcessing::resize_needed() const {
    // Compares the sizes stored by the last ComputeWithInput; a setting changed since then does
    // not show here.
    return Fwidth_before_resize != Fwidth_after_resize ||
           Fheight_before_resize != Fheight_after_resize;
}

bool TImageProcessing::ComputeWithInput(int I_Width, int I_Height, double I_Par, bool Wide) {
    // A quarter turn swaps width and height and inverts the pixel aspect, so everything below
    // works on the picture as it looks after turning.
    const bool turned = Frotation == ROTATE_LEFT || Frotation == ROTATE_RIGHT;
    Finput_width = turned ? I_Height : I_Width;
    Finput_height = turned ? I_Width : I_Height;
    Finput_par = turned ? 1 / I_Par : I_Par;
    const double W = Finput_width, H = Finput_height;
    // Without an output size the divisions below would be by zero, so a 720 wide preview frame is
    // assumed and stays stored.
    if (Ffinal_width == 0 || Ffinal_height == 0) set_output_resolution_for_preview(720, Wide);

    const double fw = Ffinal_width, fh = Ffinal_height;
    // The pixel aspect that gives the frame its 16:9 or 4:3 display shape: 720x480 at 4:3 gives
    // 480 / 540, about 0.889.
    const double out_par = Wide ? fh / (Ffinal_width * 9 / 16.0) : fh / (Ffinal_width * 3 / 4.0);
    const double in_par = Finput_par;
    // Every computed crop and pad becomes a multiple of this. Both values are even, which the
    // height correction after the switch builds on.
    const int d = Fdeinterleave_method == IDM_FFMPEG ? 8 : 2;

    // The input columns and rows beyond the display shape of the output. When one is positive the
    // other is negative, and Aligned makes that one 0. For 1920x1080 with square pixels into
    // 720x480 at 4:3, ew is 1920 - 1440 = 480 and eh is 1080 - 1440 = -360.
    const double ew = W - (fw / fh) * (out_par / in_par) * H;
    const double eh = H - (fh / fw) * (in_par / out_par) * W;
    // The divisor covers both sides: 2 removes the whole excess, 4 only half of it. In the example
    // above that is 240 or 120 columns on each side.
    auto setCrops = [&](int divisor) {
        Fcrop_left = Fcrop_right = Aligned(NearestFinite(ew) / divisor, d);
        Fcrop_top = Fcrop_bottom = Aligned(NearestFinite(eh) / divisor, d);
    };
    // Works on what the crops leave, so they must be set first. In the same example without crops
    // the picture fills the width at 360 rows; the 120 left over make 60 above and 60 below, or 64
    // each when d is 8.
    auto setPads = [&] {
        const double w = W - Fcrop_left - Fcrop_right, h = H - Fcrop_top - Fcrop_bottom;
        const double pw = fw - (w / h) * (in_par / out_par) * fh;
        const double ph = fh - (h / w) * (out_par / in_par) * fw;
        Fpad_left = Fpad_right = Aligned(NearestFinite(pw) / 2, d);
        Fpad_top = Fpad_bottom = Aligned(NearestFinite(ph) / 2, d);
    };
    switch (Fpadding_method) {
    case IPM_AUTO:
        // A compromise between cropping and bars: half the excess is cut, the rest is padded. The
        // example gives crops of 120 left and right, then pads of 34 above and below.
        setCrops(4);
        setPads();
        break;
    case IPM_LETTERBOX:
        Fcrop_left = Fcrop_right = Fcrop_top = Fcrop_bottom = 0;
        setPads();
        break;
    case IPM_PANSCAN:
        Fpad_left = Fpad_right = Fpad_top = Fpad_bottom = 0;
        setCrops(2);
        break;
    case IPM_USER:
        // The user's values are kept, only rounded up to d, and negative ones become 0: 10 turns
        // into 16 when d is 8.
        for (int* v : {&Fcrop_left, &Fcrop_right, &Fcrop_top, &Fcrop_bottom, &Fpad_left,
                       &Fpad_right, &Fpad_top, &Fpad_bottom})
            *v = Aligned(*v, d);
        break;
    case IPM_STRETCH:
    default:
        Fcrop_left = Fcrop_right = Fcrop_top = Fcrop_bottom = 0;
        Fpad_left = Fpad_right = Fpad_top = Fpad_bottom = 0;
        break;
    }
    // The crops are even at this point, so this fires when the input height is odd: 1079 rows
    // without crops lose one at the bottom and 1078 go to the scaler.
    if ((Finput_height - Fcrop_top - Fcrop_bottom) % 2 != 0) ++Fcrop_bottom;

    // Stored for resize_needed and soft_scaler_flags. Crops or pads larger than the picture give
    // 0, not a negative size.
    Fwidth_before_resize = std::max(0, Finput_width - Fcrop_left - Fcrop_right);
    Fheight_before_resize = std::max(0, Finput_height - Fcrop_top - Fcrop_bottom);
    Fwidth_after_resize = std::max(0, width_after_resize());
    Fheight_after_resize = std::max(0, height_after_resize());
    return true;
}

// Stores the values as given: unlike ComputeWithInput it does not turn them for the rotation, and
// no crop or pad is recomputed.
void TImageProcessing::set_input_size(int I_Width, int I_Height, double I_Par) {
    Finput_width = I_Width;
    Finput_height = I_Height;
    Finput_par = I_Par;
}

// Crops and pads follow only at the next ComputeWithInput.
void TImageProcessing::set_output_resolution(int f_width, int f_height) {
    Ffinal_width = f_width;
    Ffinal_height = f_height;
}

// The height is derived from the rounded width and then rounded up itself: 720 gives 720x408 when
// wide (from 405) and 720x540 otherwise.
int TImageProcessing::set_output_resolution_for_preview(int Width, bool Wide) {
    auto roundUp4 = [](int v) { return (v + 3) / 4 * 4; };
    Ffinal_width = roundUp4(Width);
    Ffinal_height = roundUp4(Wide ? Ffinal_width * 9 / 16 : Ffinal_width * 3 / 4);
    return Ffinal_height;
}

int TImageProcessing::max_threads() const {
    // Limited on reading as well as in the setter, so the answer fits the processors usable now.
    // The inner max keeps the upper bound at 1 or more, as std::clamp requires.
    return std::clamp(Fmax_threads, 1, std::max(1, UsableProcessorCount()));
}

// Not marked: the limit is a property of the machine as much as of the settings.
void TImageProcessing::set_max_threads(int value) {
    Fmax_threads = std::clamp(value, 1, std::max(1, UsableProcessorCount()));
}

void TImageProcessing::set_stored_Queue_Pos(std::int32_t value) {
    // A value that does not fit 16 bits leaves the previous position in place.
    if (value >= 0 && value <= 0xFFFF) FQueue_Pos = std::uint16_t(value);
}

void TImageProcessing::set_padding_method(EImgPaddingMethod value) {
    // A value out of range becomes IPM_AUTO, which keeps it usable as the index into
    // kPaddingMethodNames in fill_options. The test needs IPM_AUTO first and IPM_USER last in the
    // enum.
    Change(Fpadding_method, value >= IPM_AUTO && value <= IPM_USER ? value : IPM_AUTO);
}

// Rounding on the way in and on the way back can land a step off the written colour, and a
// colour that writes another table would change the pad colour on every save and load. So
// the colour read is the one nearest the exact inverse that writes this very table; one lies
// within two steps per channel of the inverse.
TColor32 TImageProcessing::pad_color() const {
    // StorePadColor fills all entries alike, so the first one speaks for the table.
    const auto& entry = Fpad_color_table[0];
    const double yuv[3] = {(entry[0] - 16) / kLumaScale, (entry[1] - 128) / kChromaScale,
                           (entry[2] - 128) / kChromaScale};
    const Matrix3& inverse = InversePadRows();
    std::array<int, 3> rgb;
    for (int channel = 0; channel < 3; ++channel) {
        const double value = inverse[channel][0] * yuv[0] + inverse[channel][1] * yuv[1] +
                             inverse[channel][2] * yuv[2];
        // Rounded chroma can put the inverse slightly outside 0 to 255 for saturated colours.
        rgb[channel] = int(std::clamp<long>(NearestFinite(value), 0, 255));
    }
    auto opaque = [](int r, int g, int b) {
        return 0xFF000000u | TColor32(r) << 16 | TColor32(g) << 8 | TColor32(b);
    };
    for (const auto& step : PadColorSearchSteps()) {
        const int r = rgb[0] + step[0], g = rgb[1] + step[1], b = rgb[2] + step[2];
        // A channel outside its byte would spill into its neighbours when opaque packs the colour.
        if (std::min({r, g, b}) < 0 || std::max({r, g, b}) > 255) continue;
        // Steps come nearest first, so the first match is the closest colour. For the table of
        // black the zero step already matches.
        if (PadColorEntry(opaque(r, g, b)) == entry) return opaque(r, g, b);
    }
    return opaque(rgb[0], rgb[1], rgb[2]);
}

void TImageProcessing::set_pad_color(TColor32 value) {
    // Compares with the colour as written, alpha included, not with pad_color(), which may differ
    // from it by a step.
    if (value == Fpad_color) return;
    StorePadColor(value);
    MarkChanged();
}

// The one place that derives the table from a colour, keeping the two in step. It does not mark
// the change, so GetFromImageFilter can use it without telling subscribers.
void TImageProcessing::StorePadColor(TColor32 value) {
    Fpad_color_table.fill(PadColorEntry(value));
    Fpad_color = value;
}

// Sets up a temporary filter chain and lets it write its own configuration, so the text format
// stays in the chain's hands. Lines are appended; what aOptions already holds remains.
void TImageProcessing::fill_options(std::vector<std::string>& aOptions) const {
    TGpImageFilter chain;
    Tscale_filter& scale = chain.Scale();
    // The long name: the short names of two library scalers are the same.
    scale.set_interpolation(ScalerInfo(Fscaler).name);
    scale.crop_left = Fcrop_left;
    scale.crop_top = Fcrop_top;
    scale.crop_right = Fcrop_right;
    scale.crop_bottom = Fcrop_bottom;
    scale.pad_left = Fpad_left;
    scale.pad_top = Fpad_top;
    scale.pad_right = Fpad_right;
    scale.pad_bottom = Fpad_bottom;
    scale.pad_color = Fpad_color;
    chain.set_final_width(Ffinal_width);
    chain.set_final_height(Ffinal_height);
    chain.set_final_sample_aspect_ratio(1);
    chain.set_final_display_aspect_ratio(wide() ? 16.0 / 9 : 4.0 / 3);
    chain.set_padding_method(kPaddingMethodNames[Fpadding_method]);
    chain.rotate().rotation = Frotation;
    Tequalizer_filter& equalizer = chain.equalize();
    equalizer.set_contrast(Fcontrast);
    equalizer.set_brightness(Fbrightness);
    equalizer.set_saturation(Fsaturation);
    equalizer.set_gamma(Fgamma);

    const std::string text = chain.GetConfig();
    // Splits at "\r\n". The last piece ends at the text's size, which moves start past it and ends
    // the loop: "a\r\nb" gives "a" and "b". A text ending in a line break yields a final empty
    // line, and an empty text one empty line.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find("\r\n", start), text.size());
        aOptions.emplace_back(text, start, end - start);
        start = end + 2;
    }
}

void TImageProcessing::PutToImageFilter(TGpImageFilter& aImageFilter) const {
    std::vector<std::string> lines;
    fill_options(lines);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    aImageFilter.SetConfig(text);
}

// Reads the chain's values straight into the fields, so nothing is marked changed and no
// subscriber is told. The sizes before and after resizing stay old until the next
// ComputeWithInput.
void TImageProcessing::GetFromImageFilter(const TGpImageFilter& aImageFilter) {
    const Tscale_filter& scale = aImageFilter.Scale();
    Fscaler = scale.GetInterpolationEnum();
    Fcrop_left = scale.crop_left;
    Fcrop_top = scale.crop_top;
    Fcrop_right = scale.crop_right;
    Fcrop_bottom = scale.crop_bottom;
    Fpad_left = scale.pad_left;
    Fpad_top = scale.pad_top;
    Fpad_right = scale.pad_right;
    Fpad_bottom = scale.pad_bottom;
    StorePadColor(TColor32(scale.pad_color));
    Ffinal_width = aImageFilter.final_width();
    Ffinal_height = aImageFilter.final_height();
    Fpadding_method = scale.GetPaddingMethodEnum();
    Frotation = aImageFilter.rotate().rotation;
    const Tequalizer_filter& equalizer = aImageFilter.equalize();
    Fcontrast = equalizer.contrast();
    Fbrightness = equalizer.brightness();
    Fsaturation = equalizer.saturation();
    Fgamma = equalizer.gamma();
}

bool TImageProcessing::wide() const {
    // With an owner the title's flag decides and the item's own copy is not consulted.
    return Fowner ? Fowner->Wide() : Fwide;
}

void TImageProcessing::set_wide(bool value) {
    // Without this test each repeated value would refresh every subscribed view. With an owner the
    // new value reaches all items of the title, but only this one is marked changed.
    if (value == wide()) return;
    if (Fowner)
        Fowner->set_Wide(value);
    else
        Fwide = value;
    MarkChanged();
}

void TImageProcessing::MarkChanged() {
    // Set before notifying, so that a callback already sees the item as changed. The callbacks run
    // on the calling thread, before this returns.
    Fis_changed = true;
    FTreeview_Updater.Notify();
}

const PropertyTable& TImageProcessings::Table() {
    using T = TImageProcessings;
    // Output_resolution and Pal both recompute the size from the two stored values, so the
    // properties can be loaded in any order.
    static const PropertyTable table(
        "TImageProcessings",
        {
            Prop("Output_resolution", &T::Output_resolution, &T::set_Output_resolution),
            Prop("Pal", &T::Pal, &T::set_Pal),
            Prop("Wide", &T::Wide, &T::set_Wide),
        });
    return table;
}

const std::string& TImageProcessings::ItemClassName() const {
    return TImageProcessing::Table().ClassName();
}

TImageProcessing& TImageProcessings::Add() {
    // Items are held by pointer, so references handed out stay valid when the list grows.
    auto& item = *Fitems.emplace_back(std::make_unique<TImageProcessing>(this));
    item.set_output_resolution(Fwidth, Fheight);
    return item;
}

void TImageProcessings::Assign(const TImageProcessings& Source) {
    if (&Source == this) return;
    // Destroys the old items, each of which calls its OnDestroy.
    Fitems.clear();
    for (const auto& item : Source.Fitems)
        item->AssignTo(Add());
    Fwidth = Source.Fwidth;
    Fheight = Source.Fheight;
    FPal = Source.FPal;
    FWide = Source.FWide;
    Foutput_resolution = Source.Foutput_resolution;
}

// The id is not looked at: the first item serves any stream, and null means the list is empty.
TImageProcessing* TImageProcessings::Find(std::uint32_t /*Stream_uid*/) const {
    return Fitems.empty() ? nullptr : Fitems.front().get();
}

TImageProcessing* TImageProcessings::getby_queue(std::uint16_t /*queue_pos*/) const {
    return Find(0);
}

TImageProcessing& TImageProcessings::add_processor(std::uint32_t Stream_uid,
                                                   const TImageProcessing& default_item,
                                                   bool Interleave_recommended) {
    // As Find answers the first item for any id, a new one is made only in an empty list; an
    // existing item comes back unchanged, whatever the defaults say.
    if (TImageProcessing* found = Find(Stream_uid)) return *found;
    TImageProcessing& item = Add();
    default_item.AssignTo(item);
    // Has to follow AssignTo, which copies the id of the default item.
    item.Fstream_uid = Stream_uid;
    // The automatic choice is settled once, here, so the item holds a concrete method from then
    // on.
    if (item.Fdeinterleave_method == IDM_AUTOMATIC)
        item.Fdeinterleave_method = Interleave_recommended ? IDM_FFMPEG : IDM_NONE;
    return item;
}

int TImageProcessings::remove_processor(std::uint32_t Stream_uid) {
    // Here the id does count, unlike in Find: when no item carries it, nothing is removed and 0 is
    // returned.
    return int(std::erase_if(
        Fitems, [Stream_uid](const auto& item) { return item->stream_uid() == Stream_uid; }));
}

TImageProcessing& TImageProcessings::Getprocessors(int index) const {
    // The message counts from 1: index 3 in a list of 3 reads "4 / 3".
    if (index < 0 || std::size_t(index) >= Count())
        throw std::out_of_range(
            Format("Error trying to access an unexisting video processor (%d / %d)", index + 1,
                   int(Count())));
    return *Fitems[std::size_t(index)];
}

void TImageProcessings::Setprocessors(int index, const TImageProcessing& Value) {
    // The item also takes over the stream id and queue position of Value; a bad index throws
    // before anything is copied.
    Value.AssignTo(Getprocessors(index));
}

// Overwrites any size set on a single item. Crops and pads are not recomputed and no item is
// marked changed.
void TImageProcessings::UpdateProcessors() {
    for (const auto& item : Fitems) {
        item->Ffinal_width = Fwidth;
        item->Ffinal_height = Fheight;
        item->Fwide = FWide;
    }
}

void TImageProcessings::set_Output_resolution(EOutputResolutionMode value) {
    Foutput_resolution = value;
    switch (value) {
    case ORM_BROADCAST_D1:
        Fwidth = 704;
        break;
    case ORM_HALF_D1:
    case ORM_SIF:
        Fwidth = 352;
        break;
    default:
        // Any mode not named above gets the full width, so a PAL title has 720x576.
        Fwidth = 720;
        break;
    }
    // SIF alone halves the height as well: 352x288 for PAL and 352x240 otherwise, against 352x576
    // or 352x480 for half D1.
    if (value == ORM_SIF)
        Fheight = FPal ? 288 : 240;
    else
        Fheight = FPal ? 576 : 480;
    UpdateProcessors();
}

void TImageProcessings::set_Pal(bool value) {
    FPal = value;
    // The height depends on the standard, so the stored mode is applied again, which also updates
    // the items.
    set_Output_resolution(Foutput_resolution);
}

void TImageProcessings::set_Wide(bool value) {
    FWide = value;
    UpdateProcessors();
}

} // namespace pelvor
