// The converter classes the registry starts with, in the order they are asked.
#include "picture/convert/color_converter.h"
#include "picture/convert/palette_to_yuv_converter.h"
#include "picture/convert/rgb_to_rgb_converter.h"
#include "picture/convert/rgb_to_yuv_table.h"
#include "picture/convert/yuv_to_rgb_table.h"
#include "picture/convert/yuv_to_yuv_converter.h"

namespace pelvor {

const std::vector<const TColorConverterClass*>& BuiltinColorConverters() {
    static const std::vector<const TColorConverterClass*> classes = {
        &TYUVToRGBTable::Class,     &TPaletteToYUVConverter::Class, &TRGBToYUVTable::Class,
        &TRGBtoRGBConverter::Class, &TYUVtoYUVConverter::Class,
    };
    return classes;
}

} // namespace pelvor
