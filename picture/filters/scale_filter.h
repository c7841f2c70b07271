// The scale filter: scales the picture, less its crops, into the output size less its pads,
// with one of the own scalers named by `interpolation`; the pads show `pad_color`.
#pragma once

#include <memory>
#include <string>

#include "picture/filters/image_filter_base.h"
#include "picture/scale/scaler.h"

namespace pelvor {

enum EImgPaddingMethod : std::int32_t {
    IPM_AUTO,
    IPM_STRETCH,
    IPM_LETTERBOX,
    IPM_PANSCAN,
    IPM_USER
};

// The texts of the padding methods, in the order of the enumeration.
inline constexpr const char* kPaddingMethodNames[] = {"automatic", "stretch", "letterbox",
                                                      "panscan", "user"};

// The scaler named by an interpolation text: the own scalers' lower-case keys, or a short or
// long name of the scaler table (case ignored; the first row wins); the fast linear one for
// any other text.
EScaler InterpolationScaler(std::string_view name);

class Tscale_filter : public Timage_filter_base {
public:
    std::int32_t width = 0, height = 0;
    std::int32_t crop_left = 0, crop_top = 0, crop_right = 0, crop_bottom = 0;
    std::int32_t pad_left = 0, pad_top = 0, pad_right = 0, pad_bottom = 0;
    std::int64_t pad_color = 0; // 0xAARRGGBB

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    const std::string& interpolation() const { return Finterpolation; }
    // Stored lowercased.
    void set_interpolation(std::string value);
    const std::string& padding_method() const { return Fpadding_method; }
    void set_padding_method(std::string value);
    EScaler GetInterpolationEnum() const { return InterpolationScaler(Finterpolation); }
    EImgPaddingMethod GetPaddingMethodEnum() const;

    // Clears the statistics and puts every setting back, the padding method to "letterbox".
    void Reset() override;
    void UnInit() override;
    void set_dirty() { FDirty = true; }

protected:
    Efilter_result prepare(TZelPictureBase& img, void* extradata) override;
    Efilter_result run(TZelPictureBase& img, void* extradata) override;

private:
    std::string Finterpolation;
    std::string Fpadding_method;
    TPictureRect Fin_rect, Fout_rect;
    std::unique_ptr<TZelScaler> FScaler;
};

} // namespace pelvor
