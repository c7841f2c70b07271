// The plain picture filters: pixel format, crop, pad, rotate, deinterlace and the colour
// equalizer. Their settings are declared parameters, so a configuration text sets them.
#pragma once

#include <array>

#include "picture/convert/color_converter.h"
#include "picture/filters/image_filter_base.h"
#include "picture/filters/picture_enum_names.h"

namespace pelvor {

// Converts every picture to `fmt`; pictures already in it pass.
class Tpixelformat_filter : public Timage_filter_base {
public:
    EPixelFormat fmt = PFMT_YUV420P;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
    void UnInit() override;

protected:
    Efilter_result prepare(TZelPictureBase& img, void* extradata) override;
    Efilter_result run(TZelPictureBase& img, void* extradata) override;

private:
    TColorConverterPtr FCsc;
};

// Cuts the four margins off; each is rounded up to whole chroma blocks.
class Tcrop_filter : public Timage_filter_base {
public:
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
    virtual std::int32_t out_width() const;
    virtual std::int32_t out_height() const;

protected:
    Efilter_result prepare(TZelPictureBase& img, void* extradata) override;
    Efilter_result run(TZelPictureBase& img, void* extradata) override;
    // The margin rounded up to the input's chroma blocks (horizontal or vertical).
    std::int32_t Margin(std::int32_t value, bool horizontal) const;
};

// Adds the four margins, filled with `color` (ARGB).
class Tpad_filter : public Tcrop_filter {
public:
    std::int64_t color = 0; // 0xAARRGGBB
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
    std::int32_t out_width() const override;
    std::int32_t out_height() const override;

protected:
    Efilter_result run(TZelPictureBase& img, void* extradata) override;

private:
    // The colour the margins of the current output were filled with.
    std::int64_t Ffilled_color = -1;
};

class Trotate_filter : public Timage_filter_base {
public:
    EImageRotation rotation = ROTATE_NONE;
    // Flips the picture top to bottom before the turn (a source whose display matrix
    // mirrors it); not a setting of its own.
    bool mirror = false;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
    std::int32_t out_width() const;
    std::int32_t out_height() const;

protected:
    Efilter_result prepare(TZelPictureBase& img, void* extradata) override;
    Efilter_result run(TZelPictureBase& img, void* extradata) override;
};

// Deinterlaces pictures whose structure is the top field first.
class Tdeinterlace_filter : public Timage_filter_base {
public:
    EDeinterlace mode = DEINTERLACE_FFMEG;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

protected:
    Efilter_result prepare(TZelPictureBase& img, void* extradata) override;
    Efilter_result run(TZelPictureBase& img, void* extradata) override;

private:
    bool Finterlaced = false;
};

// One colour channel of the equalizer (0: plane 0, 1: plane 1, 2: plane 2).
struct TEqualizerChannel {
    std::array<std::uint8_t, 256> table{};
    bool is_identity = true;
    bool table_built = false;
    double contrast = 1, brightness = 0, gamma = 1, weight = 1;

    void Refresh();
    void BuildTable();
};

class Tequalizer_filter : public Timage_filter_base {
public:
    Tequalizer_filter();
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    double contrast() const { return Fcontrast; }
    void set_contrast(double value);
    double brightness() const { return Fbrightness; }
    void set_brightness(double value);
    double saturation() const { return Fsaturation; }
    void set_saturation(double value);
    double gamma() const { return Fgamma; }
    void set_gamma(double value);
    double gamma_weight() const { return Fgamma_weight; }
    void set_gamma_weight(double value);
    double red_gamma() const { return Fred_gamma; }
    void set_red_gamma(double value);
    double green_gamma() const { return Fgreen_gamma; }
    void set_green_gamma(double value);
    double blue_gamma() const { return Fblue_gamma; }
    void set_blue_gamma(double value);

    const TEqualizerChannel& channel(int k) const { return Fparam[std::size_t(k)]; }

protected:
    Efilter_result prepare(TZelPictureBase& img, void* extradata) override;
    Efilter_result run(TZelPictureBase& img, void* extradata) override;

private:
    // Stores a value and refreshes the channels it feeds.
    void Store(double& field, double value);
    void UpdateChannels();

    std::array<TEqualizerChannel, 3> Fparam;
    double Fcontrast = 1, Fbrightness = 0, Fsaturation = 1, Fgamma = 1, Fgamma_weight = 1;
    double Fred_gamma = 1, Fgreen_gamma = 1, Fblue_gamma = 1;
};

} // namespace pelvor
