/*
 * Finds a picture start code and reads the coding type from the byte after it.
 */
#include "media/bits/mpeg4_picture_type.h"

#include "media/bits/start_code.h"

namespace pelvor {

EMpeg4PictureType Mpeg4PictureType(std::uint8_t first_byte) {
    // The top two bits match the enum's order: 0x40 >> 6 is 1, Predicted.
    return static_cast<EMpeg4PictureType>(first_byte >> 6);
}

std::optional<EMpeg4PictureType> FirstMpeg4PictureType(const std::uint8_t* data, int size) {
    for (int at = NextMpegStartCode(data, size, 0); at >= 0;
         at = NextMpegStartCode(data, size, at + 1))
        if (data[at + 3] == kMpeg4PictureStartCode && at + 4 < size)
            return Mpeg4PictureType(data[at + 4]);
    return std::nullopt;
}

} // namespace pelvor
