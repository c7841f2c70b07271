// The scaler: moves a picture, or a rectangle of it, into another picture or rectangle,
// copying, converting the pixel format, resampling or blending as the two pictures
// require. One of 34 scalers from three providers: the resampler's own kernels, the
// vendor scaler library (bound at run time when present) and libswscale. A library
// scaler whose library is missing stands in with its row's own alternative.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "picture/convert/color_converter.h"
#include "picture/core/av_owners.h"
#include "picture/core/picture_record.h"
#include "picture/scale/resample_kernels.h"
#include "picture/scale/resampler_context.h"

namespace pelvor {

struct TZelScalerLibrary;

enum EScaler : std::uint8_t {
    SCALER_ZEL_BOX,
    SCALER_ZEL_FASTBOX,
    SCALER_ZEL_LINEAR,
    SCALER_ZEL_FASTLINEAR,
    SCALER_ZEL_COSINE,
    SCALER_ZEL_SPLINE,
    SCALER_ZEL_MITCHELL,
    SCALER_ZEL_CUBIC,
    SCALER_ZEL_HERMITE,
    SCALER_ZEL_LANCZOS,
    SCALER_ZEL_GAUSSIAN,
    SCALER_ZEL_BLACKMAN,
    SCALER_ZEL_HANN,
    SCALER_ZEL_HAMMING,
    SCALER_ZEL_SINSH,
    SCALER_IPP_NN,
    SCALER_IPP_LINEAR,
    SCALER_IPP_CUBIC,
    SCALER_IPP_BSPLINE,
    SCALER_IPP_CATMULLROM,
    SCALER_IPP_B05C03,
    SCALER_IPP_SUPER,
    SCALER_IPP_LANCZOS,
    SCALER_SWS_FAST_BILINEAR,
    SCALER_SWS_BILINEAR,
    SCALER_SWS_BICUBIC,
    SCALER_SWS_X,
    SCALER_SWS_POINT,
    SCALER_SWS_AREA,
    SCALER_SWS_BICUBLIN,
    SCALER_SWS_GAUSS,
    SCALER_SWS_SINC,
    SCALER_SWS_LANCZOS,
    SCALER_SWS_SPLINE,
};
constexpr int kScalerCount = 34;

enum EScalerProvider : std::uint8_t {
    SCALER_PROVIDER_ZEL, // the resampler's own kernels
    SCALER_PROVIDER_IPP, // the vendor scaler library
    SCALER_PROVIDER_SWS, // libswscale
};

struct TScalerInformation {
    const char* shortname;
    const char* name;
    // Own rows: the kernel index (CreateKernel); library rows: the vendor library's
    // interpolation mode; libswscale rows: the SWS_* flags.
    std::int32_t enum_value;
    EScalerProvider provider;
    EScaler alternative; // the own scaler used when the provider's library is missing
    bool omp;
};

// The row of a scaler (values outside the table read as SCALER_ZEL_FASTLINEAR's).
const TScalerInformation& ScalerInfo(EScaler scaler);

// The vendor scaler library's file, looked up by the dynamic loader.
constexpr std::string_view kZelScalerLibrary = "libzelscaler.so";

// Binds the vendor library from `zel_library` (bound only with all three of its scaling
// entry points) and libswscale, which is linked and bound unless `with_sws` is false.
// Answers 2 when the vendor library is bound, plus 4 when libswscale is. Rebinding
// replaces the earlier binding; scalers made before keep what they chose. The first
// scaler binds the defaults when nothing was bound.
std::uint32_t BindScalerLibraries(std::string_view zel_library = kZelScalerLibrary,
                                  bool with_sws = true);
void UnbindScalerLibraries();
bool ScalerProviderAvailable(EScaler scaler);

class TZelScaler {
public:
    // Parameters: kernel parameter lines ("<kernel class>.<property>=<value>"), or null.
    TZelScaler(std::int32_t src_width, std::int32_t src_height, EPixelFormat src_pix,
               std::int32_t dst_width, std::int32_t dst_height, EPixelFormat dst_pix,
               EScaler Interpolation, const std::vector<std::string>* Params = nullptr);
    TZelScaler(const TZelPictureBase& Src, const TZelPictureBase& Dst, EScaler Interpolation,
               const std::vector<std::string>* Params = nullptr);
    // Rectangles of the two pictures, clipped to them.
    TZelScaler(const TZelPictureBase& Src, const TPictureRect& SrcRect, const TZelPictureBase& Dst,
               const TPictureRect& DstRect, EScaler Interpolation,
               const std::vector<std::string>* Params = nullptr);
    ~TZelScaler();
    TZelScaler(const TZelScaler&) = delete;
    TZelScaler& operator=(const TZelScaler&) = delete;

    bool Initialized() const { return FInitialized; }
    // The scaler in force, after falling back.
    EScaler Scaler() const { return FScaler; }
    const TPictureRect& SrcRect() const { return FSrcRect; }
    const TPictureRect& DstRect() const { return FDstRect; }
    // The kernel of an own scaler that resamples, else null.
    const TZelKernelBase* Kernel() const { return FKernel.get(); }

    // Does the work with the planes of src and dst (null: the pictures given at creation;
    // their sizes and formats are always those given at creation). False, with nothing
    // written, for a scaler that failed or a picture without planes.
    bool scale(const TZelPictureBase* src, const TZelPictureBase* dst);

    // Same formats, rectangles, scaler and parameters.
    bool Equal(const TZelScaler& other) const;

private:
    bool Init();
    bool InitOwn(const TScalerInformation& row);
    bool InitLibrary(const TScalerInformation& row);
    bool ScaleOwn(TZelPictureBase s, TZelPictureBase d);
    bool ScaleLibrary(const TZelPictureBase* src, const TZelPictureBase* dst);
    bool ConvertSliced(TZelPictureBase s, TZelPictureBase d);

    TZelPictureBase FSrc, FDst;
    TPictureRect FSrcRect, FDstRect;
    EScaler FScaler;
    std::unique_ptr<std::vector<std::string>> FParams;
    bool FCheck_Clipping = false;
    bool Fneed_pix_conversion = false;
    bool Fneed_rescale = false;
    bool Fsimple_move = false;
    bool FInitialized = false;
    TColorConverterPtr FCSC;
    TZelPictureBase FTempScaled;
    std::unique_ptr<TZelKernelBase> FKernel;
    std::unique_ptr<TResampler_Context> FZelCtx;
    std::shared_ptr<const TZelScalerLibrary> Fipp_library; // the binding that made the context
    void* Fipp_context = nullptr;
    TSwsContextPtr Fsws_context;
};

} // namespace pelvor
