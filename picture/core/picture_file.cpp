// Writing a picture as a bitmap file, through a conversion to 32-bit BGRA when needed.
#include "picture/convert/color_converter.h"
#include "picture/core/picture_record.h"

namespace pelvor {

bool TZelPictureBase::SaveToFile(const std::filesystem::path& Path) const {
    if (is_empty()) return false;
    if (pixel_format == PFMT_BGRA32) {
        const std::unique_ptr<TBitmap32> bitmap = ToBitmap32();
        return bitmap && bitmap->SaveToFile(Path);
    }
    const TColorConverterPtr converter = TColorConverters::Converter(pixel_format, PFMT_BGRA32);
    if (!converter || !converter->Ready()) return false;
    TBitmap32 bitmap;
    if (!bitmap.SetSize(width, height)) return false;
    TZelPictureBase target = FromBitmap32(&bitmap);
    return converter->Convert(*this, target, 0, height) && bitmap.SaveToFile(Path);
}

} // namespace pelvor
