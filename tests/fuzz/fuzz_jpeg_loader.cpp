// Feeds arbitrary bytes as a JPEG file to the JPEG loader's header read (through the
// installed TurboJPEG library) and its EXIF walk: the orientation, the embedded thumbnail and
// that thumbnail's own header.
#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/loaders/exif_block.h"
#include "picture/loaders/turbojpeg_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    const std::span<const std::uint8_t> input(data, size);
    TurboJpegLibrary().ReadHeader(input);
    ExifOrientation(input);
    const std::span<const std::uint8_t> thumbnail = ExifThumbnail(input);
    if (!thumbnail.empty()) TurboJpegLibrary().ReadHeader(thumbnail);
    return 0;
}
