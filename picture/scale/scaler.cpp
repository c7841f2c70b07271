/*
 * Brings a rectangle of one picture into a rectangle of another, changing size, pixel format or
 * both, with the project's own kernels, libswscale or a library opened at run time. Construction
 * does the set-up: Init replaces a scaler whose library is absent with its table alternative, then
 * builds a library context or the own converter, kernel and resampling context. scale() follows
 * what was built: a library call, resampling with band-by-band conversion, plain resampling or
 * copying, or a sliced conversion. The library bindings are shared by the whole process behind one
 * mutex and are loaded at first need. After a failed set-up scale() just returns false.
 */
#include "picture/scale/scaler.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <mutex>

extern "C" {
#include <libswscale/swscale.h>
}

#include "foundation/memory_helpers.h"
#include "foundation/task_pool.h"

namespace pelvor {

// The vendor library's entry points: libswscale's shapes, handles as pointers.
struct TZelScalerLibrary {
    using GetContext = void* (*)(int srcW, int srcH, int srcFormat, int dstW, int dstH,
                                 int dstFormat, int mode, void*, void*, void*);
    using Scale = int (*)(void* context, const std::uint8_t* const srcData[], const int srcStride[],
                          int srcSliceY, int srcSliceH, std::uint8_t* const dstData[],
                          const int dstStride[]);
    using FreeContext = void (*)(void* context);
    using ResizeBitmap = void (*)();

    void* handle = nullptr;
    GetContext zels_getContext = nullptr;
    Scale zels_scale = nullptr;
    FreeContext zels_freeContext = nullptr;
    ResizeBitmap ResizeBitmap32omp = nullptr; // bound, not used

    // Closing belongs to the object's end, so instances are held through shared_ptr: a plain copy
    // would close the same handle twice, and the entry pointers are dead once the handle is
    // closed.
    ~TZelScalerLibrary() {
        if (handle) ::dlclose(handle);
    }
};

namespace {

// Indexed directly by EScaler, so the rows must stay in the order of that enumeration. The number
// in the third column goes to a different receiver for each provider: CreateKernel,
// zels_getContext or the flags of sws_getContext. The alternative in the fifth column is an own
// kernel in every row, so a single replacement in Init always lands on a provider that needs no
// library.
const TScalerInformation kScalerTable[kScalerCount] = {
    {"Box (ZEL)", "Box (ZEL)", 0, SCALER_PROVIDER_ZEL, SCALER_ZEL_BOX, false},
    {"Fast Box (ZEL)", "Fast Box (ZEL)", 1, SCALER_PROVIDER_ZEL, SCALER_ZEL_FASTBOX, false},
    {"Linear (ZEL)", "Linear (ZEL)", 2, SCALER_PROVIDER_ZEL, SCALER_ZEL_LINEAR, false},
    {"Fast linear (ZEL)", "Fast linear (ZEL)", 3, SCALER_PROVIDER_ZEL, SCALER_ZEL_FASTLINEAR,
     false},
    {"Cosine (ZEL)", "Cosine (ZEL)", 4, SCALER_PROVIDER_ZEL, SCALER_ZEL_COSINE, false},
    {"Spline (ZEL)", "Spline (ZEL)", 5, SCALER_PROVIDER_ZEL, SCALER_ZEL_SPLINE, false},
    {"Mitchell (ZEL)", "Mitchell (ZEL)", 6, SCALER_PROVIDER_ZEL, SCALER_ZEL_MITCHELL, false},
    {"Cubic (ZEL)", "Cubic (ZEL)", 7, SCALER_PROVIDER_ZEL, SCALER_ZEL_CUBIC, false},
    {"Hermite (ZEL)", "Hermite (ZEL)", 8, SCALER_PROVIDER_ZEL, SCALER_ZEL_HERMITE, false},
    {"Lanczos (ZEL)", "Windowed sinc Lanczos (ZEL)", 9, SCALER_PROVIDER_ZEL, SCALER_ZEL_LANCZOS,
     false},
    {"Gaussian (ZEL)", "Windowed sinc Gaussian (ZEL)", 10, SCALER_PROVIDER_ZEL, SCALER_ZEL_GAUSSIAN,
     false},
    {"Blackman (ZEL)", "Windowed sinc Blackman (ZEL)", 11, SCALER_PROVIDER_ZEL, SCALER_ZEL_BLACKMAN,
     false},
    {"Hann (ZEL)", "Windowed sinc Hann (ZEL)", 12, SCALER_PROVIDER_ZEL, SCALER_ZEL_HANN, false},
    {"Hamming (ZEL)", "Windowed sinc Hamming (ZEL)", 13, SCALER_PROVIDER_ZEL, SCALER_ZEL_HAMMING,
     false},
    {"SinSh (ZEL)", "Hyperbolic sine (ZEL)", 14, SCALER_PROVIDER_ZEL, SCALER_ZEL_SINSH, false},
    {"Nearest Neighbour (IPP)", "Nearest Neighbour (Intel Performance Primitives)", 1,
     SCALER_PROVIDER_IPP, SCALER_ZEL_FASTBOX, false},
    {"Linear (IPP)", "Linear (Intel Performance Primitives)", 2, SCALER_PROVIDER_IPP,
     SCALER_ZEL_FASTLINEAR, false},
    {"Cubic (IPP)", "Cubic (Intel Performance Primitives)", 4, SCALER_PROVIDER_IPP,
     SCALER_ZEL_CUBIC, false},
    {"Cubic (IPP)", "Cubic 2 parameters (B=1, C=0) (Intel Performance Primitives)", 5,
     SCALER_PROVIDER_IPP, SCALER_ZEL_SPLINE, false},
    {"Catmullrom (IPP)",
     "Catmullrom (cubic) 2 parameters (B=0, C=1/2) (Intel Performance Primitives)", 6,
     SCALER_PROVIDER_IPP, SCALER_ZEL_MITCHELL, false},
    {"Cubic B05 C03 (IPP)", "Cubic 2 parameters (B=1/2, C=3/10) (Intel Performance Primitives)", 7,
     SCALER_PROVIDER_IPP, SCALER_ZEL_HERMITE, false},
    {"Super (IPP)", "Super downsampler (Intel Performance Primitives)", 8, SCALER_PROVIDER_IPP,
     SCALER_ZEL_LANCZOS, false},
    {"Lanczos (IPP)", "Lanczos (Intel Performance Primitives)", 16, SCALER_PROVIDER_IPP,
     SCALER_ZEL_LANCZOS, false},
    {"Fast bilinear (SWS)", "Fast bilinear (GNU Libswscale)", SWS_FAST_BILINEAR,
     SCALER_PROVIDER_SWS, SCALER_ZEL_FASTLINEAR, false},
    {"Bilinear (SWS)", "Bilinear (GNU Libswscale)", SWS_BILINEAR, SCALER_PROVIDER_SWS,
     SCALER_ZEL_LINEAR, false},
    {"Bicubic (SWS)", "Bicubic (GNU Libswscale)", SWS_BICUBIC, SCALER_PROVIDER_SWS,
     SCALER_ZEL_CUBIC, false},
    {"Experimental (SWS)", "Experimental (GNU Libswscale)", SWS_X, SCALER_PROVIDER_SWS,
     SCALER_ZEL_COSINE, false},
    {"Point (SWS)", "Point (GNU Libswscale)", SWS_POINT, SCALER_PROVIDER_SWS, SCALER_ZEL_FASTBOX,
     false},
    {"Area (SWS)", "Area (GNU Libswscale)", SWS_AREA, SCALER_PROVIDER_SWS, SCALER_ZEL_BOX, false},
    {"Bicublin (SWS)", "Bicubic Y, Bilinear UV (GNU Libswscale)", SWS_BICUBLIN, SCALER_PROVIDER_SWS,
     SCALER_ZEL_LINEAR, false},
    {"Gaussian (SWS)", "Gaussian (GNU Libswscale)", SWS_GAUSS, SCALER_PROVIDER_SWS,
     SCALER_ZEL_GAUSSIAN, false},
    {"Sinc (SWS)", "Sinc (GNU Libswscale)", SWS_SINC, SCALER_PROVIDER_SWS, SCALER_ZEL_BLACKMAN,
     false},
    {"Lanczos (SWS)", "Lanczos (GNU Libswscale)", SWS_LANCZOS, SCALER_PROVIDER_SWS,
     SCALER_ZEL_LANCZOS, false},
    {"Spline (SWS)", "Spline (GNU Libswscale)", SWS_SPLINE, SCALER_PROVIDER_SWS, SCALER_ZEL_SPLINE,
     false},
};

// Same-size conversions go to the task pool only in slices of at least this many lines.
constexpr std::int32_t kMinConversionSliceLines = 128;

// `bound` records that a choice was made, not that a library was found: it is also true with a
// null `zel`, which stops a failed load from being tried again at every query.
struct TBindings {
    std::shared_ptr<const TZelScalerLibrary> zel;
    bool sws = false;
    bool bound = false;
};

std::mutex& BindingLock() {
    static std::mutex lock;
    return lock;
}
// The reference is to shared state: hold BindingLock() while reading or assigning through it, and
// copy the value out to use it afterwards.
TBindings& Bindings() {
    static TBindings bindings;
    return bindings;
}

// The field's declared type alone decides how the symbol will be called, since dlsym matches the
// name and knows nothing of the signature. A missing name leaves the field null and gives false.
template <typename Entry> bool ResolveScalerEntry(void* handle, const char* name, Entry& entry) {
    entry = reinterpret_cast<Entry>(::dlsym(handle, name));
    return entry != nullptr;
}

std::shared_ptr<const TZelScalerLibrary> LoadZelScaler(std::string_view file) {
    auto library = std::make_shared<TZelScalerLibrary>();
    // The string copy supplies the terminating zero that a string_view need not have. RTLD_NOW
    // makes unresolved functions fail here and not in the middle of a frame; RTLD_LOCAL keeps the
    // library's symbols out of the lookup of libraries loaded later.
    library->handle = ::dlopen(std::string(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) return nullptr;
    // The result is ignored on purpose of the test below: a library lacking this entry is still
    // accepted.
    ResolveScalerEntry(library->handle, "ResizeBitmap32omp", library->ResizeBitmap32omp);
    const bool complete =
        ResolveScalerEntry(library->handle, "zels_getContext", library->zels_getContext) &&
        ResolveScalerEntry(library->handle, "zels_scale", library->zels_scale) &&
        ResolveScalerEntry(library->handle, "zels_freeContext", library->zels_freeContext);
    // When an entry is missing, the last reference goes away on return and the destructor closes
    // the handle.
    return complete ? library : nullptr;
}

// The current binding; the defaults are bound the first time.
TBindings CurrentBindings() {
    {
        // The inner scope releases the mutex before BindScalerLibraries, which locks it again;
        // std::mutex is not recursive, so holding it across that call would deadlock. Two threads
        // may both get past this test and bind; the later assignment stays.
        std::lock_guard lock(BindingLock());
        if (Bindings().bound) return Bindings();
    }
    BindScalerLibraries();
    std::lock_guard lock(BindingLock());
    return Bindings();
}

// A picture record over the planes of `planes` with the size and format of `shape`.
TZelPictureBase WithPlanesOf(const TZelPictureBase& shape, const TZelPictureBase& planes) {
    // The contexts and tables were set up for the size and format of `shape`, so a picture that
    // states other values is still treated as having these. Its planes must be large enough for
    // them.
    TZelPictureBase result = planes;
    result.width = shape.width;
    result.height = shape.height;
    result.pixel_format = shape.pixel_format;
    return result;
}

} // namespace

// An out-of-range value gets the fast linear row, so callers always receive a valid reference into
// the static table.
const TScalerInformation& ScalerInfo(EScaler scaler) {
    return kScalerTable[scaler < kScalerCount ? scaler : SCALER_ZEL_FASTLINEAR];
}

// The library is loaded before the lock is taken, so other threads are not held up by dlopen. The
// result is a bit set: 2 for the run-time library, 4 for libswscale, 6 for both. Scalers built on
// an earlier binding keep their own reference to it.
std::uint32_t BindScalerLibraries(std::string_view zel_library, bool with_sws) {
    TBindings bindings;
    bindings.zel = LoadZelScaler(zel_library);
    bindings.sws = with_sws;
    bindings.bound = true;
    std::lock_guard lock(BindingLock());
    Bindings() = bindings;
    return (bindings.zel ? 2u : 0u) | (bindings.sws ? 4u : 0u);
}

void UnbindScalerLibraries() {
    std::lock_guard lock(BindingLock());
    // The third value sets `bound`, so CurrentBindings does not load the defaults again: library
    // scalers stay unavailable until the next BindScalerLibraries.
    Bindings() = TBindings{nullptr, false, true};
}

// The first query in the process may load the default library, even when it asks about an own
// kernel, because the bindings are fetched before the provider is looked at.
bool ScalerProviderAvailable(EScaler scaler) {
    const TBindings bindings = CurrentBindings();
    switch (ScalerInfo(scaler).provider) {
    case SCALER_PROVIDER_IPP:
        return bindings.zel != nullptr;
    case SCALER_PROVIDER_SWS:
        return bindings.sws;
    default:
        return true;
    }
}

// Gives the records sizes and formats but no planes, so both pictures have to be passed to
// scale().
TZelScaler::TZelScaler(std::int32_t src_width, std::int32_t src_height, EPixelFormat src_pix,
                       std::int32_t dst_width, std::int32_t dst_height, EPixelFormat dst_pix,
                       EScaler Interpolation, const std::vector<std::string>* Params)
    : FSrcRect{0, 0, src_width, src_height}, FDstRect{0, 0, dst_width, dst_height},
      FScaler(Interpolation) {
    FSrc.width = src_width;
    FSrc.height = src_height;
    FSrc.pixel_format = src_pix;
    FDst.width = dst_width;
    FDst.height = dst_height;
    FDst.pixel_format = dst_pix;
    if (Params) FParams = std::make_unique<std::vector<std::string>>(*Params);
    Init();
}

TZelScaler::TZelScaler(const TZelPictureBase& Src, const TZelPictureBase& Dst,
                       EScaler Interpolation, const std::vector<std::string>* Params)
    : FSrc(Src), FDst(Dst), FSrcRect(Src.BoundsRect()), FDstRect(Dst.BoundsRect()),
      FScaler(Interpolation) {
    if (Params) FParams = std::make_unique<std::vector<std::string>>(*Params);
    Init();
}

// The one constructor that turns clipping on, because its rectangles may reach past the pictures.
// That helps the own resampler; InitLibrary rejects such rectangles.
TZelScaler::TZelScaler(const TZelPictureBase& Src, const TPictureRect& SrcRect,
                       const TZelPictureBase& Dst, const TPictureRect& DstRect,
                       EScaler Interpolation, const std::vector<std::string>* Params)
    : FSrc(Src), FDst(Dst), FSrcRect(SrcRect), FDstRect(DstRect), FScaler(Interpolation),
      FCheck_Clipping(true) {
    if (Params) FParams = std::make_unique<std::vector<std::string>>(*Params);
    Init();
}

TZelScaler::~TZelScaler() {
    // The context must be freed while its library is loaded. Members are destroyed after this
    // body, so Fipp_library still holds the library open here.
    if (Fipp_context) Fipp_library->zels_freeContext(Fipp_context);
}

// FScaler is overwritten with the scaler really used, and Equal compares that one. The replacement
// covers an absent library only: if InitLibrary then refuses the rectangles or formats, the set-up
// fails without trying the alternative.
bool TZelScaler::Init() {
    Fneed_pix_conversion = FSrc.pixel_format != FDst.pixel_format;
    Fneed_rescale = RectSizeDiffers(FSrcRect, FDstRect);
    Fsimple_move = !Fneed_pix_conversion && !Fneed_rescale;
    if (FScaler >= kScalerCount) FScaler = SCALER_ZEL_FASTLINEAR;
    if (!ScalerProviderAvailable(FScaler)) FScaler = ScalerInfo(FScaler).alternative;
    const TScalerInformation& row = ScalerInfo(FScaler);
    FInitialized = row.provider == SCALER_PROVIDER_ZEL ? InitOwn(row) : InitLibrary(row);
    return FInitialized;
}

// Nothing is clipped here: a rectangle equals its intersection with the picture only when it lies
// wholly inside, so one reaching a single column outside fails the set-up.
bool TZelScaler::InitLibrary(const TScalerInformation& row) {
    // The contexts are made for the rectangles: the planes are moved to their corners.
    if (FSrcRect.IsEmpty() || FDstRect.IsEmpty() ||
        !(IntersectRects(FSrcRect, FSrc.BoundsRect()) == FSrcRect) ||
        !(IntersectRects(FDstRect, FDst.BoundsRect()) == FDstRect))
        return false;
    const int src_format = FSrc.ff_pixfmt(), dst_format = FDst.ff_pixfmt();
    if (src_format < 0 || dst_format < 0) return false;
    if (row.provider == SCALER_PROVIDER_SWS) {
        Fsws_context.reset(sws_getContext(FSrcRect.Width(), FSrcRect.Height(),
                                          AVPixelFormat(src_format), FDstRect.Width(),
                                          FDstRect.Height(), AVPixelFormat(dst_format),
                                          row.enum_value, nullptr, nullptr, nullptr));
        return Fsws_context != nullptr;
    }
    // The shared reference keeps the library loaded for this context even after an unbind or a
    // rebind. The bindings may also have changed since Init asked about them, hence the null test.
    Fipp_library = CurrentBindings().zel;
    if (!Fipp_library) return false;
    Fipp_context = Fipp_library->zels_getContext(FSrcRect.Width(), FSrcRect.Height(), src_format,
                                                 FDstRect.Width(), FDstRect.Height(), dst_format,
                                                 row.enum_value, nullptr, nullptr, nullptr);
    return Fipp_context != nullptr;
}

// Builds just the parts its path needs: a converter for differing formats, a kernel for differing
// sizes, and a resampling context for scaling or for a plain copy, where FKernel stays null.
bool TZelScaler::InitOwn(const TScalerInformation& row) {
    if (Fneed_pix_conversion) {
        FCSC = TColorConverters::Converter(FSrc.pixel_format, FDst.pixel_format);
        if (!FCSC || !FCSC->Ready()) {
            FCSC.reset();
            return false;
        }
        // Resampling keeps the pixel format, so the intermediate picture has the destination's
        // size but the source's format, and the converter changes the format afterwards.
        if (Fneed_rescale &&
            !FTempScaled.alloc(FDst.width, FDst.height, FSrc.pixel_format, FSrc.has_alpha(), false))
            return false;
    }
    if (Fneed_rescale) {
        FKernel = CreateKernel(row.enum_value);
        if (FParams) FKernel->SetParameters(*FParams);
    }
    if (!Fneed_rescale && !Fsimple_move) return true; // a conversion needs no context
    if (FCheck_Clipping)
        FZelCtx = std::make_unique<TResampler_Context>(FSrcRect, FSrc.BoundsRect(), FDstRect,
                                                       FDst.BoundsRect(), FKernel.get());
    else
        FZelCtx = std::make_unique<TResampler_Context>(FSrcRect, FDstRect, FKernel.get());
    // Bands handed to the converter start on its chroma block rows.
    if (Fneed_pix_conversion) FZelCtx->SetSliceAlignment(1 << FDst.infos().y_chroma_shift);
    return true;
}

// A null argument stands for the picture given at construction. The test for Fsws_context or
// Fipp_context is enough to choose the path, as Init creates them for library scalers alone.
bool TZelScaler::scale(const TZelPictureBase* src, const TZelPictureBase* dst) {
    if (!FInitialized) return false;
    if (Fsws_context || Fipp_context) return ScaleLibrary(src, dst);
    // Copies: the caller's records keep their sizes.
    const TZelPictureBase s = src ? WithPlanesOf(FSrc, *src) : FSrc;
    const TZelPictureBase d = dst ? WithPlanesOf(FDst, *dst) : FDst;
    if (!s.data[0] || !d.data[0]) return false;
    return ScaleOwn(s, d);
}

// With both steps needed, FTempScaled is written by every frame, so one scaler must not process
// two frames at the same time.
bool TZelScaler::ScaleOwn(TZelPictureBase s, TZelPictureBase d) {
    if (Fneed_pix_conversion && Fneed_rescale) {
        // Each band is converted by the thread that resampled it, as soon as it is done.
        const TPictureRect& place = FZelCtx->DestRect();
        TZelPictureBase cc_source = FTempScaled, cc_dest = d;
        cc_source.PixelOffset(place.Left, 0);
        cc_dest.PixelOffset(place.Left, 0);
        cc_source.width = cc_dest.width = place.Width();
        // Bands finish on several threads, so the shared flag is atomic; one failed band makes the
        // whole frame report false, while the other bands still run.
        std::atomic<bool> converted{true};
        const bool scaled = FZelCtx->Scale(
            s, FTempScaled,
            [&](std::int32_t, std::int32_t, std::int32_t start_line, std::int32_t line_count) {
                if (!FCSC->Convert(cc_source, cc_dest, place.Top + start_line, line_count))
                    converted = false;
            });
        return scaled && converted;
    }
    if (Fneed_rescale || Fsimple_move) return FZelCtx->Scale(s, d);
    return ConvertSliced(s, d);
}

// Handles conversion without scaling. Each rectangle is clipped to its own picture, and the sizes
// must still agree: if 100 columns shrink to 80 on one side only, the result is false.
bool TZelScaler::ConvertSliced(TZelPictureBase s, TZelPictureBase d) {
    const TPictureRect src_rect = IntersectRects(FSrcRect, s.BoundsRect());
    const TPictureRect dst_rect = IntersectRects(FDstRect, d.BoundsRect());
    if (src_rect.IsEmpty() || RectSizeDiffers(src_rect, dst_rect)) return false;
    s.ShrinkToRect(src_rect);
    d.ShrinkToRect(dst_rect);
    ITaskPool& pool = GlobalTaskPool();
    const std::int64_t pixels = std::int64_t(d.width) * d.height;
    // The smallest of three limits wins. For 1920x1080 the lines allow 1080 / 128 = 8 slices and
    // the pixels 2073600 / 216000 = 9, so at most 8 are used, fewer with fewer threads. A picture
    // under 128 lines gives 0 and is converted on the calling thread.
    const std::int32_t n = std::min({pool.nb_thread(), d.height / kMinConversionSliceLines,
                                     std::int32_t(pixels / kMinSlicePixels)});
    if (n < 2) return FCSC->Convert(s, d, 0, s.height);
    // Starts on multiples of 4 keep two rows that share a chroma row in the same slice. 1080 lines
    // in 8 slices give 135, rounded up to 136, which leaves 128 for the last.
    const std::int32_t c = std::int32_t(AlignUp64(std::uint64_t(d.height / n), 4));
    std::atomic<bool> ok{true};
    try {
        pool.ScheduleSlicedTask(
            [&](ITask&, std::int32_t i, std::int32_t) {
                const std::int32_t first = i * c;
                // Rounding up can use up the lines before the last index: 12900 lines in 100
                // slices give 132 each, and slice 98 would start at 12936.
                if (first >= d.height) return;
                // The last slice runs to the end because the division drops a remainder: 1030
                // lines in 8 slices give 128 each, and the last one takes 134.
                const std::int32_t last = i + 1 == n ? d.height : std::min(d.height, first + c);
                if (!FCSC->Convert(s, d, first, last - first)) ok = false;
            },
            n, false);
    } catch (const std::exception&) {
        return false;
    }
    // The lambda refers to local variables and `ok` is read straight after the call, so this
    // relies on the pool returning only when all slices have ended.
    return ok;
}

// The contexts know just the rectangle sizes, so the planes are moved to the rectangle corners and
// the source is passed as one slice starting at row 0. A returned line count of zero or less
// counts as failure.
bool TZelScaler::ScaleLibrary(const TZelPictureBase* src, const TZelPictureBase* dst) {
    TZelPictureBase s = src ? WithPlanesOf(FSrc, *src) : FSrc;
    TZelPictureBase d = dst ? WithPlanesOf(FDst, *dst) : FDst;
    if (!s.data[0] || !d.data[0]) return false;
    s.PixelOffset(FSrcRect.Left, FSrcRect.Top);
    d.PixelOffset(FDstRect.Left, FDstRect.Top);
    if (Fsws_context)
        return sws_scale(Fsws_context.get(), s.data, s.linesize, 0, FSrcRect.Height(), d.data,
                         d.linesize) > 0;
    return Fipp_library->zels_scale(Fipp_context, s.data, s.linesize, 0, FSrcRect.Height(), d.data,
                                    d.linesize) > 0;
}

bool TZelScaler::Equal(const TZelScaler& other) const {
    if (FSrc.pixel_format != other.FSrc.pixel_format ||
        FDst.pixel_format != other.FDst.pixel_format || !(FSrcRect == other.FSrcRect) ||
        !(FDstRect == other.FDstRect) || FScaler != other.FScaler)
        return false;
    // Parameters are compared only when both scalers have them; a scaler without any matches
    // whatever the other one has.
    return !FParams || !other.FParams || *FParams == *other.FParams;
}

} // namespace pelvor
