/*
 * Keeps a process-wide ordered list of converter classes and checks every conversion request
 * before handing it to a converter's routine. A lookup asks the classes in list order and the
 * first that takes the pair creates the converter, so order decides between classes that overlap.
 * The list is shared state, read and changed only under its mutex; conversion itself takes no
 * lock.
 */
#include "picture/convert/color_converter.h"
#include "picture/core/pixel_format.h"

#include <algorithm>
#include <mutex>

namespace pelvor {
namespace {

struct TRegistry {
    std::mutex lock; // registrations are rare; lookups copy nothing but take the lock
    std::vector<const TColorConverterClass*> classes;
};

TRegistry& Registry() {
    // Built on the first call, which C++ makes thread-safe. The list is a copy, so later
    // registrations leave the built-in list unchanged.
    static TRegistry registry{{}, BuiltinColorConverters()};
    return registry;
}

// The planes a converter reads or writes: the main planes of the format (palette formats
// have their palette as plane 1).
bool HasPlanes(const TZelPictureBase& picture) {
    const TPixelFormatInformation& info = picture.infos();
    // A fourth plane is not checked. A negative line size passes, since only zero is refused.
    for (int p = 0; p < info.nb_planes && p < 3; ++p)
        if (!picture.data[p] || picture.linesize[p] == 0) return false;
    return true;
}

} // namespace

TColorConverterBase::TColorConverterBase(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt)
    : src_pix(src_pix_fmt), dst_pix(dst_pix_fmt),
      SrcXShift(PixelFormatInfo(src_pix_fmt).x_chroma_shift),
      SrcYShift(PixelFormatInfo(src_pix_fmt).y_chroma_shift),
      DstXShift(PixelFormatInfo(dst_pix_fmt).x_chroma_shift),
      DstYShift(PixelFormatInfo(dst_pix_fmt).y_chroma_shift) {}

bool TColorConverterBase::Convert(const TZelPictureBase& src, TZelPictureBase& dst,
                                  std::int32_t StartLine, std::int32_t StripeSize) const {
    const bool sameSize = src.width == dst.width && src.height == dst.height;
    // With a horizontal shift of 1, a source 5 pixels wide needs a destination 6 wide.
    const bool padded = FPadsToChromaBlocks && dst.width == RoundUpToBlock(src.width, DstXShift) &&
                        dst.height == RoundUpToBlock(src.height, DstYShift);
    if (!Ready() || src.pixel_format != src_pix || dst.pixel_format != dst_pix ||
        !(sameSize || padded) || src.is_empty() || dst.is_empty() || !HasPlanes(src) ||
        !HasPlanes(dst))
        return false;
    if (StripeSize <= 0) return true;
    // Subtracting avoids overflow in StartLine + StripeSize. For height 480 and stripe 16 the last
    // valid start is 464; a stripe taller than the picture gives a negative limit, so no start
    // passes.
    if (StartLine < 0 || StartLine > src.height - StripeSize) return false;
    FRoutine(src, dst, StartLine, StripeSize);
    return true;
}

bool TColorConverters::RegisterConverter(const TColorConverterClass& AConverter) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    if (std::ranges::find(registry.classes, &AConverter) != registry.classes.end()) return false;
    // Appended last, so earlier classes win shared pairs. Only the pointer is kept: the class
    // object must outlive its registration.
    registry.classes.push_back(&AConverter);
    return true;
}

bool TColorConverters::UnRegisterConverter(const TColorConverterClass& AConverter) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    return std::erase(registry.classes, &AConverter) > 0;
}

bool TColorConverters::CanConvert(EPixelFormat Src, EPixelFormat Dst) {
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    return std::ranges::any_of(
        registry.classes, [&](const TColorConverterClass* c) { return c->CanConvert(Src, Dst); });
}

TColorConverterPtr TColorConverters::Converter(EPixelFormat Src, EPixelFormat Dst) {
    const TColorConverterClass* chosen = nullptr;
    {
        TRegistry& registry = Registry();
        std::lock_guard guard(registry.lock);
        for (const TColorConverterClass* c : registry.classes)
            if (c->CanConvert(Src, Dst)) {
                chosen = c;
                break;
            }
    }
    if (!chosen) return nullptr;
    // Runs after the lock is released, so a constructor may itself use the registry without
    // deadlocking.
    return chosen->Create(Src, Dst, 0, 1, 1, YUVSTD_SMPTE_170M);
}

} // namespace pelvor
