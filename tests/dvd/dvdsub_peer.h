// The peer reading of a menu sub-picture: one rectangle encoded by FFmpeg's DVD sub-picture
// encoder into an MPEG program stream, extracted by spuunmux into a full-frame picture and
// mapped back to pixel codes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "media/streams/av_subtitle.h"

namespace pelvor::test {

struct PeerCodes {
    std::string error; // empty on success
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> codes; // one per frame pixel, row after row
    std::uint8_t at(int x, int y) const { return codes[std::size_t(y) * width + x]; }
};

// The squared distance of two 0xRRGGBB colours (any top byte is left out).
int ColorDistance(std::uint32_t a, std::uint32_t b);

// A picture spuunmux wrote, one 0xAARRGGBB value per pixel, row after row; `error` says why
// there is none.
struct PeerPicture {
    std::string error;
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};
PeerPicture LoadPeerPicture(const std::string& file);

// The rectangle's colours must be four distinct opaque-looking RGB colours (code 0 may be
// transparent); `folder` receives the program stream and spuunmux's files.
PeerCodes ReadBackThroughSpuunmux(const AVSubtitleRect& rect, const std::string& folder);

} // namespace pelvor::test
