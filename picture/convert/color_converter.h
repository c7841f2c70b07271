// Converters between pixel formats: one object per pair of formats, made by the registry,
// converting stripes of lines of one picture into the same lines of another. A converter is
// immutable once made, so several threads may convert disjoint stripes of one pair at once.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "picture/convert/color_standards.h"
#include "picture/core/picture_record.h"

namespace pelvor {

class TColorConverterBase {
public:
    TColorConverterBase(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt);
    virtual ~TColorConverterBase() = default;
    TColorConverterBase(const TColorConverterBase&) = delete;
    TColorConverterBase& operator=(const TColorConverterBase&) = delete;

    // True when the converter has a routine for its pair of formats.
    bool Ready() const { return static_cast<bool>(FRoutine); }

    // Converts lines StartLine .. StartLine + StripeSize - 1 of src into the same lines of
    // dst. False, with nothing written, when the converter is not ready, the pictures are
    // not of its formats and of one size (or, for a converter that pads, dst the size of src
    // rounded up to whole chroma blocks), a plane is missing or the lines are outside src.
    // StripeSize <= 0 converts nothing. Subsampled formats convert whole chroma blocks: a stripe
    // starts on a block row and a last partial block row is left as it was.
    bool Convert(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t StartLine,
                 std::int32_t StripeSize) const;

    const EPixelFormat src_pix;
    const EPixelFormat dst_pix;
    const std::int32_t SrcXShift, SrcYShift;
    const std::int32_t DstXShift, DstYShift;

protected:
    using TConvertRoutine = std::function<void(const TZelPictureBase& src, TZelPictureBase& dst,
                                               std::int32_t StartLine, std::int32_t StripeSize)>;
    // Set once by the concrete class's constructor.
    TConvertRoutine FRoutine;
    // The destination may be the source's size rounded up to whole chroma blocks; the
    // routine fills the added column and line.
    bool FPadsToChromaBlocks = false;
};

using TColorConverterPtr = std::unique_ptr<TColorConverterBase>;

// One kind of converter as the registry knows it.
struct TColorConverterClass {
    const char* name;
    // Whether the class takes the pair (it may still have no routine for it).
    bool (*CanConvert)(EPixelFormat src, EPixelFormat dst);
    TColorConverterPtr (*Create)(EPixelFormat src, EPixelFormat dst, float brightness,
                                 float contrast, float saturation, TYUVStandard standard);
};

// The Create entry of a converter class whose constructor takes those arguments.
template <typename TConverter>
TColorConverterPtr CreateColorConverter(EPixelFormat src, EPixelFormat dst, float brightness,
                                        float contrast, float saturation, TYUVStandard standard) {
    return std::make_unique<TConverter>(src, dst, brightness, contrast, saturation, standard);
}

// The registry of converter classes, filled with the built-in classes on first use.
class TColorConverters {
public:
    // False when the class is already registered.
    static bool RegisterConverter(const TColorConverterClass& AConverter);
    // False when the class is not registered.
    static bool UnRegisterConverter(const TColorConverterClass& AConverter);
    static bool CanConvert(EPixelFormat Src, EPixelFormat Dst);
    // A converter of the first class that takes the pair, with neutral adjustments and
    // SMPTE 170M; null when no class takes it. It may not be Ready: test before use.
    static TColorConverterPtr Converter(EPixelFormat Src, EPixelFormat Dst);
};

// The classes the registry starts with, in the order they are asked.
const std::vector<const TColorConverterClass*>& BuiltinColorConverters();

} // namespace pelvor
