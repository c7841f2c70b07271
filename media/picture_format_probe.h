// What FFmpeg's stream-info step learns of a picture stream by decoding, for own demuxers: a
// container such as AVI names the codec but not the pixel layout or colour range its pictures
// decode to (MJPEG may be 4:4:4, full range), and an encode takes its defaults from them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace pelvor {

// Decodes `packet` with FFmpeg's decoder for the stream and fills the pixel format, the
// picture size and the colour fields the parameters leave unknown (the size whatever they say).
// False, with nothing changed, when no picture's format comes out of it.
bool FillPictureFormat(AVCodecParameters& par, const AVPacket& packet);

} // namespace pelvor
