// The converter classes the registry starts with, in the order they are asked.
#include "picture/convert/color_converter.h"
#include "picture/convert/rgb_to_yuv_table.h"
#include "picture/convert/yuv_to_rgb_table.h"

namespace pelvor {

const std::vector<const TColorConverterClass*>& BuiltinColorConverters() {
    static const std::vector<const TColorConverterClass*> classes = {
        &TYUVToRGBTable::Class,
        &TRGBToYUVTable::Class,
    };
    return classes;
}

} // namespace pelvor
