/*
 * Keeps a bitmap's pixels in one contiguous vector and writes them as a Windows bitmap file.
 * SetSize fixes the dimensions that ScanLine checks and multiplies by, so row pointers must be
 * fetched again after it. SaveToFile builds the whole file in memory, walking the rows through
 * ScanLine, before handing it over for writing.
 */
#include "picture/core/bitmap32.h"

#include <span>
#include <string>

#include "foundation/byte_order.h"
#include "platform/atomic_file.h"

namespace pelvor {
namespace {

// Pixels of one bitmap at most: keeps every size of the file within 32 bits.
constexpr std::int64_t kMaxPixels = (std::int64_t(1) << 29) - 64;

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;

} // namespace

bool TBitmap32::SetSize(std::int32_t width, std::int32_t height) {
    // Widened before multiplying, since 65536 by 65536 would overflow 32 bits.
    if (width < 0 || height < 0 || std::int64_t(width) * height > kMaxPixels) return false;
    // 640 by 0 is stored as 0 by 0, so neither dimension is nonzero without pixels.
    if (width == 0 || height == 0) width = height = 0;
    FPixels.assign(std::size_t(width) * std::size_t(height), 0);
    FWidth = width;
    FHeight = height;
    return true;
}

std::uint32_t* TBitmap32::ScanLine(std::int32_t y) {
    if (y < 0 || y >= FHeight) return nullptr;
    return FPixels.data() + std::size_t(y) * std::size_t(FWidth);
}

const std::uint32_t* TBitmap32::ScanLine(std::int32_t y) const {
    return const_cast<TBitmap32*>(this)->ScanLine(y);
}

bool TBitmap32::SaveToFile(const std::filesystem::path& path) const {
    if (Empty()) return false;
    // Fits because kMaxPixels allows at most 2^31 - 256 bytes of pixels, leaving room for the 54
    // header bytes.
    const std::uint32_t imageBytes = std::uint32_t(FPixels.size() * 4);
    const std::uint32_t offset = kFileHeaderBytes + kInfoHeaderBytes;
    std::string file(offset + imageBytes, '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(file.data());
    out[0] = 'B';
    out[1] = 'M';
    StoreLE32(out + 2, offset + imageBytes);
    StoreLE32(out + 10, offset);
    std::uint8_t* info = out + kFileHeaderBytes;
    StoreLE32(info + 0, kInfoHeaderBytes);
    StoreLE32(info + 4, std::uint32_t(FWidth));
    StoreLE32(info + 8, std::uint32_t(FHeight)); // positive: rows bottom-up
    StoreLE16(info + 12, 1);                     // planes
    StoreLE16(info + 14, 32);                    // bits per pixel
    StoreLE32(info + 20, imageBytes);            // uncompressed
    StoreLE32(info + 24, 2835);                  // 72 dots per inch
    StoreLE32(info + 28, 2835);
    std::uint8_t* pixels = out + offset;
    // The file wants the bottom row first; rows of 4-byte pixels need no alignment padding.
    for (std::int32_t y = FHeight - 1; y >= 0; --y)
        for (const std::uint32_t pixel : std::span(ScanLine(y), std::size_t(FWidth))) {
            StoreLE32(pixels, pixel);
            pixels += 4;
        }
    return platform::WriteFileAtomically(path, file);
}

} // namespace pelvor
