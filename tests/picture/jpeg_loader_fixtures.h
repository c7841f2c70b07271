// JPEG files for the loader tests, made by cjpeg and ImageMagick, and what djpeg decodes from
// them: the independent pixels the loader is measured against.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loader.h"
#include "tests/picture/jpeg_metadata_fixtures.h"

namespace pelvor::test {

// Pixels as the bitmap keeps them: A, R, G, B from the high byte down.
using PixelList = std::vector<std::uint32_t>;

struct DecodedPixels {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    PixelList Pixels;
};

// A binary PGM or PPM as djpeg writes it, as opaque pixels (grey copied into R, G and B).
inline DecodedPixels ParsePnm(const std::string& pnm) {
    DecodedPixels decoded;
    std::istringstream in(pnm);
    std::string magic;
    int maximum = 0;
    in >> magic >> decoded.Width >> decoded.Height >> maximum;
    in.get();
    const int channels = magic == "P6" ? 3 : 1;
    EXPECT_TRUE((magic == "P5" || magic == "P6") && maximum == 255) << magic;
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    const std::size_t count = std::size_t(decoded.Width) * std::size_t(decoded.Height);
    if (pnm.size() < start + count * channels) {
        ADD_FAILURE() << "short PNM";
        return decoded;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(pnm.data() + start + i * channels);
        const std::uint32_t r = p[0], g = p[channels > 1 ? 1 : 0], b = p[channels > 1 ? 2 : 0];
        decoded.Pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
    return decoded;
}

inline PixelList PixelsOf(const TBitmap32& bitmap) {
    return PixelList(bitmap.Bits(), bitmap.Bits() + std::size_t(bitmap.Width()) * bitmap.Height());
}

// Sets the preview box for one test and puts the previous one back.
class PreviewBoxScope {
public:
    PreviewBoxScope(std::int32_t width, std::int32_t height)
        : width_(PreviewMaxWidth), height_(PreviewMaxHeight) {
        PreviewMaxWidth = width;
        PreviewMaxHeight = height;
    }
    ~PreviewBoxScope() {
        PreviewMaxWidth = width_;
        PreviewMaxHeight = height_;
    }
    PreviewBoxScope(const PreviewBoxScope&) = delete;
    PreviewBoxScope& operator=(const PreviewBoxScope&) = delete;

private:
    std::int32_t width_;
    std::int32_t height_;
};

// What djpeg decodes from a file, at 1/`denominator`.
inline DecodedPixels DjpegPixels(const std::filesystem::path& file, int denominator) {
    return ParsePnm(CapturePeerOutput("djpeg -pnm -scale 1/" + std::to_string(denominator) + " " +
                                      Quote(file)));
}

} // namespace pelvor::test
