/*
 * Converts between 8-bit RGBA and the stored bytes of one packed RGB pixel, using the channel
 * positions of the format's table row. Writing builds the pixel in a small buffer and then places
 * it in the line; reading runs the same layout backwards. Nothing is kept between calls.
 */
#include "picture/core/pixel_packing.h"

#include <cstring>

namespace pelvor {
namespace {

// Repeats c downwards until all 8 bits are filled, so full scale stays full scale: 5 bits 10110
// give 10110000 | 00000101 = 0xB5, and a single set bit gives 255. bits must be above 0 or the
// loop never ends.
std::uint8_t Widen(std::uint32_t c, int bits) {
    std::uint32_t wide = 0;
    for (int filled = 0; filled < 8; filled += bits)
        wide |= (c << (8 - bits)) >> filled;
    return std::uint8_t(wide);
}

} // namespace

int PackRGBPixel(const TPixelFormatInformation& info, const std::uint8_t rgba[4],
                 std::uint8_t out[8]) {
    std::memset(out, 0, 8);
    if (HasNarrowChannels(info)) {
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            if (info.cpos[k] == kChannelAbsent) continue;
            // With red 5 bits wide at position 11, 255 becomes 31 and lands as 0xF800.
            value |= std::uint32_t(rgba[k] >> (8 - NarrowChannelBits(info, k))) << info.cpos[k];
        }
        if (info.bpp == 16) {
            out[info.be ? 0 : 1] = std::uint8_t(value >> 8);
            out[info.be ? 1 : 0] = std::uint8_t(value);
            return 2;
        }
        out[0] = std::uint8_t(value);
        return info.bpp / 8;
    }
    for (int k = 0; k < 4; ++k) {
        if (info.cpos[k] == kChannelAbsent) continue;
        std::uint8_t* sample = out + info.cpos[k] / 8;
        if (info.cbits == 16) {
            sample[0] = sample[1] = rgba[k]; // v * 257 reads the same in either byte order
        } else {
            sample[0] = rgba[k];
        }
    }
    return info.bpp / 8;
}

void WritePackedRGB(const TPixelFormatInformation& info, const std::uint8_t rgba[4],
                    std::uint8_t* line, std::int32_t x) {
    std::uint8_t pixel[8];
    const int bytes = PackRGBPixel(info, rgba, pixel);
    if (bytes == 0) { // two pixels to a byte, the first in the high half
        std::uint8_t& byte = line[x / 2];
        const int shift = (x & 1) ? 0 : 4;
        // Clears only this pixel's half, so its neighbour survives: writing 5 into 0xAB gives 0x5B
        // for even x and 0xA5 for odd x.
        byte = std::uint8_t((byte & ~(0x0F << shift)) | ((pixel[0] & 0x0F) << shift));
        return;
    }
    std::memcpy(line + std::int64_t(x) * bytes, pixel, std::size_t(bytes));
}

void ReadPackedRGB(const TPixelFormatInformation& info, const std::uint8_t* line, std::int32_t x,
                   std::uint8_t rgba[4]) {
    rgba[3] = 255;
    if (HasNarrowChannels(info)) {
        std::uint32_t value = 0;
        if (info.bpp == 16) {
            const std::uint8_t* p = line + 2 * std::int64_t(x);
            value = info.be ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        } else if (info.bpp == 8) {
            value = line[x];
        } else {
            value = (line[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
        }
        for (int k = 0; k < 4; ++k) {
            if (info.cpos[k] == kChannelAbsent) continue;
            const int bits = NarrowChannelBits(info, k);
            rgba[k] = Widen((value >> info.cpos[k]) & ((1u << bits) - 1), bits);
        }
        return;
    }
    const std::uint8_t* pixel = line + std::int64_t(x) * (info.bpp / 8);
    // Little-endian samples keep their high byte second.
    const int high = (info.cbits == 16 && !info.be) ? 1 : 0;
    for (int k = 0; k < 4; ++k)
        if (info.cpos[k] != kChannelAbsent) rgba[k] = pixel[info.cpos[k] / 8 + high];
}

} // namespace pelvor
