// Pictures the picture chain cannot convert (full-range 4:4:4 from MJPEG, palettes, formats
// it has no row for) are converted by libswscale into the chain's pixel format at their own
// size first; the chain then only has to scale them. An encoder format the chain has no row
// for (FFV1's bgr0, deep planar RGB) is reached the same way from the chain's picture. Without
// it such a video would reach the encoder as nothing at all.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include "picture/core/av_owners.h"

namespace pelvor {

// The format the picture chain writes for an encoder taking `encoder_format`: that one where
// the chain has a row for it, else the chain's format nearest to it (RGB stays RGB of at
// least its depth, so a lossless encode stays lossless); AV_PIX_FMT_NONE when none is near.
AVPixelFormat ChainFormatFor(AVPixelFormat encoder_format);

class TPictureFormatBridge {
public:
    TPictureFormatBridge();
    TPictureFormatBridge(const TPictureFormatBridge&) = delete;
    TPictureFormatBridge& operator=(const TPictureFormatBridge&) = delete;

    // `decoded` in `format`, valid until the next call; null when libswscale cannot convert.
    // A full (JPEG) `range` writes full-range samples, keeping a full-range source's as they are.
    const AVFrame* Convert(const AVFrame& decoded, AVPixelFormat format,
                           AVColorRange range = AVCOL_RANGE_UNSPECIFIED);

private:
    // Packed 4:1:1 (the Y411 FourCC), which libswscale does not read, as planar 4:1:1.
    const AVFrame* Planar411(const AVFrame& packed);

    TSwsContextPtr FScaler;
    TAvFramePtr FFrame;
    TAvFramePtr FPlanar;
};

} // namespace pelvor
