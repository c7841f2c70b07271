// A 32-bit bitmap of B, G, R, A pixels (alpha 255 opaque), rows top to bottom without
// gaps: what menu text is drawn onto and what the user interface shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pelvor {

// Graphics32-style colour: A in bits 24-31, then R, G, B.
using TColor32 = std::uint32_t;

// How the bitmap is laid over another one.
enum class TDrawMode { dmOpaque, dmBlend, dmTransparent, dmCustom };

class TBitmap32 {
public:
    TBitmap32() = default;
    TBitmap32(std::int32_t width, std::int32_t height) { SetSize(width, height); }

    // False (bitmap unchanged) for a negative or too large size. New pixels are zero.
    bool SetSize(std::int32_t width, std::int32_t height);
    std::int32_t Width() const { return FWidth; }
    std::int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }

    // Row y; null for a row outside the bitmap.
    std::uint32_t* ScanLine(std::int32_t y);
    const std::uint32_t* ScanLine(std::int32_t y) const;
    std::uint32_t* Bits() { return FPixels.data(); }
    const std::uint32_t* Bits() const { return FPixels.data(); }

    std::uint8_t MasterAlpha = 255;
    TDrawMode DrawMode = TDrawMode::dmOpaque;

    // Writes a 32-bit Windows bitmap file (replaced atomically); false when the bitmap is
    // empty or the file cannot be written.
    bool SaveToFile(const std::filesystem::path& path) const;

private:
    std::int32_t FWidth = 0;
    std::int32_t FHeight = 0;
    std::vector<std::uint32_t> FPixels;
};

} // namespace pelvor
