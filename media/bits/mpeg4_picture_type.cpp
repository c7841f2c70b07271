#include "media/bits/mpeg4_picture_type.h"

namespace pelvor {

EMpeg4PictureType Mpeg4PictureType(std::uint8_t first_byte) {
    return static_cast<EMpeg4PictureType>(first_byte >> 6);
}

std::optional<EMpeg4PictureType> FirstMpeg4PictureType(const std::uint8_t* data, int size) {
    for (int i = 0; i + 4 < size; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 &&
            data[i + 3] == kMpeg4PictureStartCode)
            return Mpeg4PictureType(data[i + 4]);
    return std::nullopt;
}

} // namespace pelvor
