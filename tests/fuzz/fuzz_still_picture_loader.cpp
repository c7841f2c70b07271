// Feeds arbitrary bytes as a picture file to the still-picture loader: the signature test,
// FFmpeg's image decoder under the loader's size bounds, and the conversion to BGRA.
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/still_picture_loader.h"
#include "picture/core/bitmap32.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    TBitmap32 bitmap;
    DecodeStillPicture(std::span<const std::uint8_t>(data, size), bitmap);
    return 0;
}
