// The picture settings of one video stream of a DVD title (scaler, equalizer, rotation,
// deinterlacing, padding with crops and pads, pad colour, output frame) and the collection of
// a title, which holds the title's output resolution and pushes it into every item.
//
// Both keep their stored settings in one declared-property table each, so the title model
// saves, loads, copies and compares them with the foundation's walkers (persistent text,
// settings stores, SamePublishedProps, CopyPublishedProps). What an item computes for an
// input (sizes before and after scaling, the output frame) is not stored.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/declared_properties.h"
#include "picture/core/bitmap32.h"
#include "picture/core/pixel_format.h"
#include "picture/filters/scale_filter.h"
#include "picture/scale/scaler.h"
#include "picture/settings/change_notifier.h"

namespace pelvor {

enum EImgDeinterleaveMethod : std::uint8_t {
    IDM_NONE,
    IDM_LINEAR_BLEND,
    IDM_LINEAR_INTERPOLATE,
    IDM_CUBIC_INTERPOLATE,
    IDM_MEDIAN,
    IDM_FIR_LOWPASS,
    IDM_FFMPEG,
    IDM_AUTOMATIC,
};

enum EOutputResolutionMode : std::uint8_t {
    ORM_FULL_D1,
    ORM_BROADCAST_D1,
    ORM_HALF_D1,
    ORM_SIF,
    ORM_AUTOMATIC,
};

enum TVideoEncoderPreset : std::uint8_t {
    VEP_AUTOMATIC,
    VEP_SHORT_PROJECT,
    VEP_MEDIUM_PROJECT,
    VEP_LONG_PROJECT,
    VEP_VERY_SHORT_PROJECT,
    VEP_VERYLONG_PROJECT,
    VEP_IMPOSSIBLE,
};

class TGpImageFilter;
class TImageProcessings;

class TImageProcessing : public TPersistent {
public:
    // The pad colour as the DVD encoder takes it: 16 equal entries Y, Cr, Cb, 0.
    using TPadColorTable = std::array<std::array<std::int32_t, 4>, 16>;

    explicit TImageProcessing(TImageProcessings* owner = nullptr);
    ~TImageProcessing() override;
    TImageProcessing(const TImageProcessing&) = delete;
    TImageProcessing& operator=(const TImageProcessing&) = delete;

    // Written through the setters, so a loaded or copied value marks the item as a user's
    // change would. The 32-bit unsigned values (pad colour, stream) are stored as the bits of
    // a 32-bit integer.
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    // The defaults of a new item.
    void Clear();
    // The settings and, besides, the stream and queue position.
    void AssignTo(TImageProcessing& Dest) const;
    // The declared settings but the stream, queue position and wide flag, then what the item
    // last computed (sizes, output frame) and its exact pad colour table.
    void CopySettingsTo(TImageProcessing& Dest) const;
    bool Equal(const TImageProcessing& Dest) const;

    bool need_PP() const;
    // The post-processing filter names of the deinterlacing method, comma-separated.
    std::string PP_string() const;
    std::string Friendly_PP_String() const;
    std::string Friendly_resampler_string() const;
    bool FFMpeg_deinterlace() const { return Fdeinterleave_method == IDM_FFMPEG; }
    std::uint32_t soft_scaler_flags(bool CheckDimensions) const;
    bool crop() const;
    bool pad() const;
    bool resize_needed() const;

    // Crops and pads for the input, the output frame shown as 16:9 (Wide) or 4:3.
    bool ComputeWithInput(int I_Width, int I_Height, double I_Par, bool Wide);
    void set_input_size(int I_Width, int I_Height, double I_Par);
    void set_output_resolution(int f_width, int f_height);
    int set_output_resolution_for_preview(int Width, bool Wide);
    void reset_changed() { Fis_changed = false; }

    // The configuration lines of the picture chain for these settings (scaler, crops, pads,
    // pad colour, output frame and aspect, padding method, rotation, equalizer).
    void fill_options(std::vector<std::string>& aOptions) const;
    void PutToImageFilter(TGpImageFilter& aImageFilter) const;
    // The settings from a chain, written without marking the item changed.
    void GetFromImageFilter(const TGpImageFilter& aImageFilter);

    // Told on every change of a setting.
    TChangeNotifier& Treeview_Updater() { return FTreeview_Updater; }
    std::function<void(TImageProcessing&)> OnDestroy;

    EScaler scaler() const { return Fscaler; }
    void set_scaler(EScaler value) { Change(Fscaler, value); }
    bool equalize() const { return Fequalize; }
    void set_equalize(bool value) { Change(Fequalize, value); }
    double brightness() const { return Fbrightness; }
    void set_brightness(double value) { Change(Fbrightness, value); }
    double contrast() const { return Fcontrast; }
    void set_contrast(double value) { Change(Fcontrast, value); }
    double saturation() const { return Fsaturation; }
    void set_saturation(double value) { Change(Fsaturation, value); }
    double gamma() const { return Fgamma; }
    void set_gamma(double value) { Change(Fgamma, value); }
    EImageRotation rotation() const { return Frotation; }
    void set_rotation(EImageRotation value) { Change(Frotation, value); }
    EImgDeinterleaveMethod deinterleave_method() const { return Fdeinterleave_method; }
    void set_deinterleave_method(EImgDeinterleaveMethod value) {
        Change(Fdeinterleave_method, value);
    }
    // At least 1, at most the usable processors.
    int max_threads() const;
    void set_max_threads(int value);
    EImgPaddingMethod padding_method() const { return Fpadding_method; }
    // An unknown method is stored as IPM_AUTO.
    void set_padding_method(EImgPaddingMethod value);

    int pad_left() const { return Fpad_left; }
    void set_pad_left(int value) { Change(Fpad_left, value); }
    int pad_right() const { return Fpad_right; }
    void set_pad_right(int value) { Change(Fpad_right, value); }
    int pad_top() const { return Fpad_top; }
    void set_pad_top(int value) { Change(Fpad_top, value); }
    int pad_bottom() const { return Fpad_bottom; }
    void set_pad_bottom(int value) { Change(Fpad_bottom, value); }
    int crop_left() const { return Fcrop_left; }
    void set_crop_left(int value) { Change(Fcrop_left, value); }
    int crop_right() const { return Fcrop_right; }
    void set_crop_right(int value) { Change(Fcrop_right, value); }
    int crop_top() const { return Fcrop_top; }
    void set_crop_top(int value) { Change(Fcrop_top, value); }
    int crop_bottom() const { return Fcrop_bottom; }
    void set_crop_bottom(int value) { Change(Fcrop_bottom, value); }

    // Opaque, read back from the pad colour table.
    TColor32 pad_color() const;
    void set_pad_color(TColor32 value);
    const TPadColorTable& pad_color_table() const { return Fpad_color_table; }

    // The owning collection's flag when the item belongs to one.
    bool wide() const;
    void set_wide(bool value);
    std::uint32_t stream_uid() const { return Fstream_uid; }
    void set_stream_uid(std::uint32_t value) { Fstream_uid = value; }
    std::uint16_t Queue_Pos() const { return FQueue_Pos; }
    void set_Queue_Pos(std::uint16_t value) { FQueue_Pos = value; }

    int input_width() const { return Finput_width; }
    int input_height() const { return Finput_height; }
    double input_par() const { return Finput_par; }
    int final_width() const { return Ffinal_width; }
    int final_height() const { return Ffinal_height; }
    int width_after_resize() const { return Ffinal_width - Fpad_left - Fpad_right; }
    int height_after_resize() const { return Ffinal_height - Fpad_top - Fpad_bottom; }
    int width_before_resize() const { return Fwidth_before_resize; }
    void set_width_before_resize(int value) { Fwidth_before_resize = value; }
    int height_before_resize() const { return Fheight_before_resize; }
    void set_height_before_resize(int value) { Change(Fheight_before_resize, value); }
    bool is_changed() const { return Fis_changed; }

private:
    friend class TImageProcessings;

    template <typename T> void Change(T& field, T value) {
        if (field == value) return;
        field = value;
        MarkChanged();
    }
    void MarkChanged();
    void StorePadColor(TColor32 value);
    // The stored forms of the unsigned values.
    std::int32_t stored_pad_color() const { return std::int32_t(pad_color()); }
    void set_stored_pad_color(std::int32_t value) { set_pad_color(TColor32(value)); }
    std::int32_t stored_stream_uid() const { return std::int32_t(Fstream_uid); }
    void set_stored_stream_uid(std::int32_t value) { Fstream_uid = std::uint32_t(value); }
    std::int32_t stored_Queue_Pos() const { return FQueue_Pos; }
    // A value outside 0 .. 65535 is not a position and is ignored.
    void set_stored_Queue_Pos(std::int32_t value);

    TImageProcessings* Fowner;
    EImgDeinterleaveMethod Fdeinterleave_method = IDM_NONE;
    EImgPaddingMethod Fpadding_method = IPM_LETTERBOX;
    int Fpad_left = 0, Fpad_right = 0, Fpad_top = 0, Fpad_bottom = 0;
    int Fcrop_left = 0, Fcrop_right = 0, Fcrop_top = 0, Fcrop_bottom = 0;
    int Fwidth_before_resize = 0, Fheight_before_resize = 0;
    int Fwidth_after_resize = 0, Fheight_after_resize = 0;
    int Ffinal_width = 0, Ffinal_height = 0;
    TPadColorTable Fpad_color_table{};
    std::uint16_t FQueue_Pos = 0;
    int Finput_width = 0, Finput_height = 0;
    double Finput_par = 1;
    int Fmax_threads = 1;
    EScaler Fscaler = SCALER_ZEL_FASTLINEAR;
    bool Fwide = false;
    std::uint32_t Fstream_uid = 0;
    TColor32 Fpad_color = 0xFF000000; // as the table reads back
    bool Fequalize = false;
    double Fcontrast = 1, Fbrightness = 0, Fsaturation = 1, Fgamma = 1;
    EImageRotation Frotation = ROTATE_NONE;
    TChangeNotifier FTreeview_Updater;
    bool Fis_changed = false;
};

class TImageProcessings : public TPersistentCollection {
public:
    TImageProcessings() = default;
    TImageProcessings(const TImageProcessings&) = delete;
    TImageProcessings& operator=(const TImageProcessings&) = delete;

    // The resolution, standard and wide flag; the items follow in the persistent text.
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
    std::size_t Count() const override { return Fitems.size(); }
    TImageProcessing& ItemAt(std::size_t index) const override { return *Fitems[index]; }
    TImageProcessing& AddItem() override { return Add(); }
    void ClearItems() override { Fitems.clear(); }
    const std::string& ItemClassName() const override;

    // A new item with the collection's frame and wide flag.
    TImageProcessing& Add();
    // The items of Source, with its resolution, frame and flags.
    void Assign(const TImageProcessings& Source);
    // The first item, whatever its stream; null on an empty collection.
    TImageProcessing* Find(std::uint32_t Stream_uid) const;
    TImageProcessing* getby_queue(std::uint16_t queue_pos) const;
    // The item Find gives, or a new one for the stream with the settings of `default_item`,
    // whose automatic deinterlacing becomes FFmpeg's when recommended, none otherwise.
    TImageProcessing& add_processor(std::uint32_t Stream_uid, const TImageProcessing& default_item,
                                    bool Interleave_recommended);
    // Deletes the stream's items; returns how many.
    int remove_processor(std::uint32_t Stream_uid);
    // Throws std::out_of_range past the end.
    TImageProcessing& Getprocessors(int index) const;
    void Setprocessors(int index, const TImageProcessing& Value);
    void UpdateProcessors();

    EOutputResolutionMode Output_resolution() const { return Foutput_resolution; }
    void set_Output_resolution(EOutputResolutionMode value);
    bool Pal() const { return FPal; }
    void set_Pal(bool value);
    bool Wide() const { return FWide; }
    void set_Wide(bool value);
    int width() const { return Fwidth; }
    int height() const { return Fheight; }

private:
    std::vector<std::unique_ptr<TImageProcessing>> Fitems;
    bool FPal = false;
    EOutputResolutionMode Foutput_resolution = ORM_FULL_D1;
    bool FWide = false;
    int Fwidth = 0, Fheight = 0;
};

} // namespace pelvor
