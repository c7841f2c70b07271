// Pictures the picture chain cannot convert (full-range 4:4:4 from MJPEG, palettes, formats
// it has no row for) are converted by libswscale into the encoder's pixel format at their own
// size first; the chain then only has to scale them. Without it such a video would reach
// the encoder as nothing at all.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <memory>

struct SwsContext;

namespace pelvor {

class TPictureFormatBridge {
public:
    TPictureFormatBridge();
    ~TPictureFormatBridge();
    TPictureFormatBridge(const TPictureFormatBridge&) = delete;
    TPictureFormatBridge& operator=(const TPictureFormatBridge&) = delete;

    // `decoded` in `format`, valid until the next call; null when libswscale cannot convert.
    const AVFrame* Convert(const AVFrame& decoded, AVPixelFormat format);

private:
    struct FreeFrame {
        void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    };
    SwsContext* FScaler = nullptr;
    std::unique_ptr<AVFrame, FreeFrame> FFrame;
};

} // namespace pelvor
