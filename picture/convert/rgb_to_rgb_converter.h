// RGB to RGB: repacking between the 32-, 24-, 16-, 8- and 4-bit layouts of the format table
// (narrow channels keep their top bits), palette pictures to 24- and 32-bit colour, RGB555LE
// to 32-bit colour, and a copy between pictures of one format (every plane and the
// palette), and true colour to 4-, 16- and 256-colour palette pictures (the neural quantizer
// for 4 and 16 colours, the octree for 256). 32-bit destinations keep a 32-bit source's
// alpha and give other sources 255.
// From ARGB32 to RGB8 and BGR8 channels are ordered-dithered before they are cut. Only the
// main plane (and a copy's other planes) is written; alpha planes are not touched.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "picture/convert/color_converter.h"
#include "picture/convert/fast_color_lookup.h"

namespace pelvor {

class TRGBtoRGBConverter : public TColorConverterBase {
public:
    static const TColorConverterClass Class;
    // Both formats RGB (palettes and GBRP included); many such pairs have no routine.
    static bool CanConvert(EPixelFormat src, EPixelFormat dst);

    // Brightness, contrast, saturation and the standard are not used.
    TRGBtoRGBConverter(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt, float brightness,
                       float contrast, float saturation, TYUVStandard Standard);

private:
    // A picture being converted to a palette picture: quantized once, by the first of its
    // stripes, and forgotten when its last line is done or a stripe covers a line again.
    struct TPaletteJob {
        const std::uint8_t* source = nullptr;
        std::int32_t linesize = 0, width = 0, height = 0;
        std::vector<bool> linesDone;
        std::int32_t linesLeft = 0;
        std::shared_ptr<const TFastColorLookup> lookup;
    };
    std::shared_ptr<const TFastColorLookup> PaletteFor(const TZelPictureBase& src,
                                                       TZelPictureBase& dst, std::int32_t start,
                                                       std::int32_t count) const;
    void PaletteStripe(const TZelPictureBase& src, TZelPictureBase& dst, std::int32_t start,
                       std::int32_t count) const;

    mutable std::mutex FJobLock;
    mutable TPaletteJob FJob;
};

} // namespace pelvor
