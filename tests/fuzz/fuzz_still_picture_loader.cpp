// Feeds arbitrary bytes as a picture file to the still-picture loader: the signature test,
// FFmpeg's image decoder under the loader's size bounds, and the conversion to BGRA.
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/still_picture_loader.h"
#include "picture/core/bitmap32.h"

// A picture of the loader's full limit takes FFmpeg seconds to decode, as long from a file
// of a few dozen bytes as from a real picture of one colour: past the run's time-out. Every
// decoder path is reached by pictures of a few megapixels.
constexpr std::int64_t kFuzzedPicturePixels = std::int64_t{1} << 22;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    TBitmap32 bitmap;
    DecodeStillPicture(std::span<const std::uint8_t>(data, size), bitmap, kFuzzedPicturePixels);
    return 0;
}
