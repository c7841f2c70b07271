/*
 * Implements picture filters that share one two-step pattern. The prepare step looks at the
 * incoming picture and the settings and answers prSkip when there is nothing to do, prError when
 * the picture can't be handled, or prOk once a fitting Fimg_out exists; run then fills Fimg_out
 * from the picture. Run relies on what prepare left behind, such as the colour converter, the
 * interlace flag and the output's size, so the order matters. FDirty and Changed decide whether an
 * existing output can be used again. Settings reach the filters through property tables that are
 * chained to the table of the parent class.
 */
#include "picture/filters/picture_filters.h"

#include <cmath>
#include <cstring>

#include "picture/kernels/deinterlace.h"
#include "picture/kernels/plane_rotation.h"

namespace pelvor {
namespace {

// Integer division drops the remainder, so adding block - 1 first turns it into rounding up. With
// shift 1 the block is 2 and 5 becomes (5 + 1) / 2 * 2 = 6, while 6 stays 6 and 0 stays 0. A shift
// of 0 leaves the value as it is.
std::int32_t RoundUpTo(std::int32_t value, int shift) {
    const std::int32_t block = 1 << shift;
    return (value + block - 1) / block * block;
}

// The equalizer works on one byte per sample of planar pictures.
bool BytePlanes(const TZelPictureBase& img) {
    // The equalizer picks one 256-entry table per plane and indexes it with a byte. Deeper samples
    // would not fit that index, and in a two-plane picture both chroma components share plane 1,
    // where a single table could not treat them separately.
    const TPixelFormatInformation& info = img.infos();
    return info.pixel_type == PT_PLANAR && SampleBytes(info) == 1 && info.nb_planes != 2;
}

// Bytes of one sample of `plane` as a turn moves it whole: a deep plane's sample, a packed
// format's pixel, the pair of an interleaved chroma plane; 0 where samples are no whole
// bytes or neighbouring pixels share one (packed 4:2:2).
std::int32_t TurnedSampleBytes(const TZelPictureBase& img, int plane) {
    const TPixelFormatInformation& info = img.infos();
    // Plane 3 is measured as a plane of samples even when the format is not planar. In a two-plane
    // format with one-byte samples, plane 1 gives 1 * 2 = 2, so both chroma values of a pair move
    // together.
    if (info.pixel_type == PT_PLANAR || plane == 3)
        return SampleBytes(info) * (plane == 1 && info.nb_planes == 2 ? 2 : 1);
    constexpr int kByteBits = 8;
    // A packed format of 24 bits per pixel gives 3. One with horizontally shared chroma falls
    // through to 0, which the rotate filter's prepare answers with prError.
    if (info.pixel_type == PT_PACKED && info.bpp % kByteBits == 0 && info.x_chroma_shift == 0)
        return info.bpp / kByteBits;
    return 0;
}

} // namespace

const PropertyTable& Tpixelformat_filter::Table() {
    // The table is a function-local static: it is built on the first call, with initialization
    // that is thread-safe by the language, and shared by all instances. The member pointer names
    // the field to set, and the last argument links the parent's properties.
    static const PropertyTable table("Tpixelformat_filter",
                                     {Parameter("fmt", &Tpixelformat_filter::fmt, PFMT_YUV420P)},
                                     &Timage_filter_base::Table());
    return table;
}

void Tpixelformat_filter::UnInit() {
    Timage_filter_base::UnInit();
    // The lock is taken after the base class has finished its own cleanup and covers just the
    // release of the converter.
    std::lock_guard lock(StageLock());
    FCsc.reset();
}

Efilter_result Tpixelformat_filter::prepare(TZelPictureBase& img, void*) {
    if (img.pixel_format == fmt) return prSkip;
    // A new target format rebuilds as a new input does.
    if (!img.is_different(Fimg_in) && Fimg_out.pixel_format == fmt && FCsc) return prOk;
    // The old converter is released before the new one is requested, so the two never exist side
    // by side. If none is found, FCsc stays null, which keeps the shortcut above from answering
    // prOk and makes the next picture try again.
    FCsc.reset();
    FCsc = TColorConverters::Converter(img.pixel_format, fmt);
    if (!FCsc) {
        Fimg_out.free(true);
        Fimg_in.init();
        return prError;
    }
    return RebuildOutput(img, img.width, img.height, fmt);
}

Efilter_result Tpixelformat_filter::run(TZelPictureBase& img, void*) {
    if (!FCsc || !FCsc->Ready()) return prError;
    return FCsc->Convert(img, Fimg_out, 0, Fimg_out.height) ? prOk : prError;
}

const PropertyTable& Tcrop_filter::Table() {
    static const PropertyTable table("Tcrop_filter",
                                     {
                                         Parameter("left", &Tcrop_filter::left, 0),
                                         Parameter("top", &Tcrop_filter::top, 0),
                                         Parameter("right", &Tcrop_filter::right, 0),
                                         Parameter("bottom", &Tcrop_filter::bottom, 0),
                                     },
                                     &Timage_filter_base::Table());
    return table;
}

std::int32_t Tcrop_filter::Margin(std::int32_t value, bool horizontal) const {
    const TPixelFormatInformation& info = Fimg_in.infos();
    // The shifts come from Fimg_in, so the result is only right while Fimg_in describes the
    // picture being handled. With a horizontal shift of 1 a left margin of 3 becomes 4, which is 2
    // whole chroma samples; 3 would fall inside one.
    return RoundUpTo(value, horizontal ? info.x_chroma_shift : info.y_chroma_shift);
}

std::int32_t Tcrop_filter::out_width() const {
    // Each side is rounded on its own. A width of 100 with left 3, right 5 and a shift of 1 gives
    // 100 - 4 - 6 = 90.
    return Fimg_in.width - Margin(left, true) - Margin(right, true);
}

std::int32_t Tcrop_filter::out_height() const {
    return Fimg_in.height - Margin(top, false) - Margin(bottom, false);
}

Efilter_result Tcrop_filter::prepare(TZelPictureBase& img, void*) {
    if (left == 0 && top == 0 && right == 0 && bottom == 0) return prSkip;
    // Margins from outside: negative ones are refused rather than read before the planes.
    if (left < 0 || top < 0 || right < 0 || bottom < 0) return prError;
    // The size methods read Fimg_in, so the new picture takes its place just long enough to
    // compute the output size. The old value is put back before Changed is called, so that the
    // member still describes the previous input there. The calls are virtual, which lets the pad
    // filter inherit this method and get enlarged sizes from it.
    const TZelPictureBase previous = Fimg_in;
    Fimg_in = img;
    const std::int32_t w = out_width(), h = out_height();
    Fimg_in = previous;
    if (!FDirty && !Changed(img, w, h)) return prOk;
    return RebuildOutput(img, w, h, img.pixel_format);
}

Efilter_result Tcrop_filter::run(TZelPictureBase& img, void*) {
    // Works on a copy of the picture's description: its start moves to the first kept pixel and
    // its size shrinks to the output's, while the caller's img keeps its own fields.
    TZelPictureBase source = img;
    source.PixelOffset(Margin(left, true), Margin(top, false));
    source.width = Fimg_out.width;
    source.height = Fimg_out.height;
    return CopyPlanesAt(source, Fimg_out, 0, 0) ? prOk : prSkip;
}

const PropertyTable& Tpad_filter::Table() {
    static const PropertyTable table("Tpad_filter",
                                     {Parameter("color", &Tpad_filter::color, std::int64_t(0))},
                                     &Tcrop_filter::Table());
    return table;
}

std::int32_t Tpad_filter::out_width() const {
    return Fimg_in.width + Margin(left, true) + Margin(right, true);
}

std::int32_t Tpad_filter::out_height() const {
    return Fimg_in.height + Margin(top, false) + Margin(bottom, false);
}

Efilter_result Tpad_filter::run(TZelPictureBase& img, void*) {
    const std::int32_t x = Margin(left, true), y = Margin(top, false);
    // The margins are painted only when the output is new or the colour differs from the last one
    // used. The copy below writes just the inner rectangle, so painted margins last from picture
    // to picture. Ffilled_color starts at -1, outside the range of a 0xAARRGGBB value, which makes
    // the first such colour count as new.
    if (FChanged || Ffilled_color != std::int64_t(color)) {
        // The rectangle is where the picture goes, not the area to paint. Margins of 4 left and 2
        // top around a 100x50 picture give 4, 2, 104, 52.
        Fimg_out.FillPaddingColor32({x, y, x + img.width, y + img.height}, TColor32(color));
        Ffilled_color = color;
        FChanged = false;
    }
    return CopyPlanesAt(img, Fimg_out, x, y) ? prOk : prSkip;
}

const PropertyTable& Trotate_filter::Table() {
    static const PropertyTable table(
        "Trotate_filter", {Parameter("rotation", &Trotate_filter::rotation, ROTATE_NONE)},
        &Timage_filter_base::Table());
    return table;
}

std::int32_t Trotate_filter::out_width() const {
    const bool quarter = rotation == ROTATE_LEFT || rotation == ROTATE_RIGHT;
    return quarter ? Fimg_in.height : Fimg_in.width;
}

std::int32_t Trotate_filter::out_height() const {
    const bool quarter = rotation == ROTATE_LEFT || rotation == ROTATE_RIGHT;
    return quarter ? Fimg_in.width : Fimg_in.height;
}

Efilter_result Trotate_filter::prepare(TZelPictureBase& img, void*) {
    if (rotation == ROTATE_NONE && !mirror) return prSkip;
    if (TurnedSampleBytes(img, 0) == 0) return prError;
    const bool quarter = rotation == ROTATE_LEFT || rotation == ROTATE_RIGHT;
    // The size is taken from img rather than from out_width and out_height, because those read
    // Fimg_in, which may still describe the previous picture. A left or right turn of 640x480
    // gives 480x640.
    const std::int32_t w = quarter ? img.height : img.width;
    const std::int32_t h = quarter ? img.width : img.height;
    if (!FDirty && !Changed(img, w, h)) return prOk;
    return RebuildOutput(img, w, h, img.pixel_format);
}

Efilter_result Trotate_filter::run(TZelPictureBase& img, void*) {
    bool done = false;
    for (int p = 0; p < 4; ++p) {
        if (!img.data[p] || !Fimg_out.data[p]) continue;
        // The plane read from its last line up is the plane flipped.
        const std::int32_t lines = img.PlaneHeight(p);
        // For a flip, reading starts at the last line and steps backwards. With a line size of 64
        // and 10 lines, it starts at byte 576 and moves by -64. The lines > 0 test keeps an empty
        // plane from getting a start before its data, and the 64-bit product keeps large pictures
        // from overflowing.
        const std::int32_t stride = mirror ? -img.linesize[p] : img.linesize[p];
        const std::uint8_t* first = mirror && lines > 0
                                        ? img.data[p] + std::int64_t(img.linesize[p]) * (lines - 1)
                                        : img.data[p];
        if (!RotatePlane(first, Fimg_out.data[p], stride, Fimg_out.linesize[p], img.PlaneWidth(p),
                         lines, rotation, TurnedSampleBytes(img, p)))
            return prError;
        done = true;
    }
    return done ? prOk : prSkip;
}

const PropertyTable& Tdeinterlace_filter::Table() {
    static const PropertyTable table(
        "Tdeinterlace_filter", {Parameter("mode", &Tdeinterlace_filter::mode, DEINTERLACE_FFMEG)},
        &Timage_filter_base::Table());
    return table;
}

Efilter_result Tdeinterlace_filter::prepare(TZelPictureBase& img, void* extradata) {
    // Either sign is enough: the picture's own structure or the frame's flag. A non-null extradata
    // must point to an AVFrame, since the cast can't check it. The answer is stored because run
    // receives the picture without evaluating the frame again.
    Finterlaced = img.structure == IMAGESTRUCTURE_TOPFIELD ||
                  (extradata && static_cast<const AVFrame*>(extradata)->interlaced_frame != 0);
    if (!Finterlaced || mode == DEINTERLACE_NONE) return prSkip;
    if (!FDirty && !Changed(img, img.width, img.height)) return prOk;
    return RebuildOutput(img, img.width, img.height, img.pixel_format);
}

Efilter_result Tdeinterlace_filter::run(TZelPictureBase& img, void*) {
    if (!Finterlaced) return prSkip;
    if (!DeinterlacePicture(img, Fimg_out)) return prError;
    Fimg_out.copy_extras(img);
    return prOk;
}

void TEqualizerChannel::Refresh() {
    table_built = false;
    // The weight is left out on purpose: with gamma 1 the power returns its input, so the mix of
    // curved and straight value is the same for any weight.
    is_identity = contrast == 1 && brightness == 0 && gamma == 1;
}

void TEqualizerChannel::BuildTable() {
    // A gamma outside 0.001 to 1000 counts as 1, which also keeps 1 / g from dividing by zero.
    const double g = (gamma < 0.001 || gamma > 1000) ? 1 : gamma;
    for (int i = 0; i < 256; ++i) {
        // Contrast turns around mid-grey. For i = 153 and contrast 2, 0.6 becomes (0.6 - 0.5) * 2
        // + 0.5 = 0.7, stored as 179 when gamma is 1 and brightness 0.
        double v = (i / 255.0 - 0.5) * contrast + 0.5 + brightness;
        // Values at or below zero end here, since a negative base with a fractional exponent would
        // make pow return NaN.
        if (v <= 0) {
            table[std::size_t(i)] = 0;
            continue;
        }
        // The weight mixes the gamma curve with the straight value. With gamma 2 and v = 0.25,
        // weight 1 gives 0.5 and table value 128, while weight 0.5 gives 0.375 and 96.
        v = weight * std::pow(v, 1 / g) + (1 - weight) * v;
        table[std::size_t(i)] = v >= 1 ? 255 : std::uint8_t(256 * v);
    }
    table_built = true;
}

Tequalizer_filter::Tequalizer_filter() {
    UpdateChannels();
}

const PropertyTable& Tequalizer_filter::Table() {
    using E = Tequalizer_filter;
    static const PropertyTable table(
        "Tequalizer_filter",
        {
            Prop("contrast", &E::contrast, &E::set_contrast, 1.0),
            Prop("brightness", &E::brightness, &E::set_brightness, 0.0),
            Prop("saturation", &E::saturation, &E::set_saturation, 1.0),
            Prop("gamma", &E::gamma, &E::set_gamma, 1.0),
            Prop("gamma_weight", &E::gamma_weight, &E::set_gamma_weight, 1.0),
            Prop("red_gamma", &E::red_gamma, &E::set_red_gamma, 1.0),
            Prop("green_gamma", &E::green_gamma, &E::set_green_gamma, 1.0),
            Prop("blue_gamma", &E::blue_gamma, &E::set_blue_gamma, 1.0),
        },
        &Timage_filter_base::Table());
    return table;
}

void Tequalizer_filter::Store(double& field, double value) {
    // Setting the same value again changes nothing, so it neither discards the tables nor forces a
    // new output.
    if (field == value) return;
    field = value;
    UpdateChannels();
    FDirty = true;
}

// Channel 0 (luma) takes contrast, brightness and gamma x green gamma; the chroma channels
// take the saturation as contrast and the blue and red gammas relative to green.
void Tequalizer_filter::UpdateChannels() {
    Fparam[0].contrast = Fcontrast;
    Fparam[0].brightness = Fbrightness;
    Fparam[0].gamma = Fgamma * Fgreen_gamma;
    Fparam[1].contrast = Fparam[2].contrast = Fsaturation;
    // A blue gamma of 4 with green at 1 gives channel 1 a gamma of 2. Equal colour gammas cancel
    // out here and leave both chroma channels at 1; the green one still acts on luma.
    Fparam[1].gamma = std::sqrt(Fblue_gamma / Fgreen_gamma);
    Fparam[2].gamma = std::sqrt(Fred_gamma / Fgreen_gamma);
    for (TEqualizerChannel& channel : Fparam) {
        channel.weight = Fgamma_weight;
        channel.Refresh();
    }
}

void Tequalizer_filter::set_contrast(double value) {
    Store(Fcontrast, value);
}
void Tequalizer_filter::set_brightness(double value) {
    Store(Fbrightness, value);
}
void Tequalizer_filter::set_saturation(double value) {
    Store(Fsaturation, value);
}
void Tequalizer_filter::set_gamma(double value) {
    Store(Fgamma, value);
}
void Tequalizer_filter::set_gamma_weight(double value) {
    Store(Fgamma_weight, value);
}
void Tequalizer_filter::set_red_gamma(double value) {
    Store(Fred_gamma, value);
}
void Tequalizer_filter::set_green_gamma(double value) {
    Store(Fgreen_gamma, value);
}
void Tequalizer_filter::set_blue_gamma(double value) {
    Store(Fblue_gamma, value);
}

Efilter_result Tequalizer_filter::prepare(TZelPictureBase& img, void*) {
    // Any channel that changes its values makes the filter work, a colour gamma too.
    bool identity = true;
    for (const TEqualizerChannel& channel : Fparam)
        identity = identity && channel.is_identity;
    // This test precedes the format check, so an equalizer at neutral settings skips even pictures
    // whose format it could not process.
    if (identity) return prSkip;
    if (!BytePlanes(img)) return prError;
    if (!FDirty && !Changed(img, img.width, img.height)) return prOk;
    return RebuildOutput(img, img.width, img.height, img.pixel_format);
}

Efilter_result Tequalizer_filter::run(TZelPictureBase& img, void*) {
    bool done = false;
    for (int p = 0; p < 4; ++p) {
        if (!img.data[p] || !Fimg_out.data[p]) continue;
        const std::int64_t bytes = img.PlaneRowBytes(p);
        // Plane 3 has no channel and is copied unchanged. The tables of the others are built on
        // first use, so several setter calls in a row cost one build.
        TEqualizerChannel* channel = p < 3 ? &Fparam[std::size_t(p)] : nullptr;
        if (channel && !channel->is_identity && !channel->table_built) channel->BuildTable();
        for (std::int32_t y = 0; y < img.PlaneHeight(p); ++y) {
            const std::uint8_t* from = img.data[p] + std::int64_t(img.linesize[p]) * y;
            std::uint8_t* to = Fimg_out.data[p] + std::int64_t(Fimg_out.linesize[p]) * y;
            if (!channel || channel->is_identity) {
                // An identity channel must be copied rather than looked up, because its table may
                // never have been built. Only the row's own bytes are copied, as the line sizes of
                // input and output may differ.
                std::memcpy(to, from, std::size_t(bytes));
                continue;
            }
            for (std::int64_t x = 0; x < bytes; ++x)
                to[x] = channel->table[from[x]];
        }
        done = true;
    }
    return done ? prOk : prSkip;
}

} // namespace pelvor
