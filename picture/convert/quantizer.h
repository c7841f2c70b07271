// Colour quantizers choose the palette of a palette picture from the colours of a
// true-colour picture; a TFastColorLookup then gives each colour its palette index.
#pragma once

#include <cstdint>

#include "picture/core/color_records.h"
#include "picture/core/picture_record.h"

namespace pelvor {

class TQuantizer {
public:
    // At most 256 colours.
    explicit TQuantizer(std::int32_t amax_colors);
    virtual ~TQuantizer() = default;
    TQuantizer(const TQuantizer&) = delete;
    TQuantizer& operator=(const TQuantizer&) = delete;

    std::int32_t max_colors() const { return Fmax_colors; }
    // The number of colours GetColors delivers.
    virtual std::int32_t nb_colors() const { return Fmax_colors; }
    // Reads the colours of plane 0 of a packed RGB picture (or, where a quantizer says so,
    // a palette picture).
    virtual void ProcessPicture(const TZelPictureBase& src) = 0;
    // Writes the palette to P (when not null) and answers its number of entries.
    virtual std::int32_t GetColors(TBGRA* P) const = 0;

protected:
    const std::int32_t Fmax_colors;
};

// The channels of pixels of a packed format: R, G, B and A at these byte offsets (alpha
// absent: every pixel opaque), `step` bytes apart.
struct TPixelChannels {
    int r = 0, g = 0, b = 0, a = -1;
    int step = 0;
    bool valid = false;
};
TPixelChannels PixelChannels(const TPixelFormatInformation& info);

} // namespace pelvor
