// How a player turns a source's pictures: a track's display matrix (a phone's MP4) says the
// picture is to be shown turned. A conversion writes the pictures turned, as ffmpeg does, and
// so the output's size is the turned one; a copy carries the matrix instead.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "picture/core/pixel_format.h"

namespace pelvor {

// How to write a source's pictures as shown: flipped top to bottom first where `mirror`,
// then turned.
struct TSourceTurn {
    EImageRotation rotation = ROTATE_NONE;
    bool mirror = false;
};

// What the stream's display matrix asks for, as ffmpeg's automatic rotation reads it (to
// the nearest degree); nothing without a matrix or for angles between quarter turns.
TSourceTurn SourceTurn(const AVStream& stream);

// Whether `rotation` swaps a picture's width and height.
inline bool IsQuarterTurn(EImageRotation rotation) {
    return rotation == ROTATE_LEFT || rotation == ROTATE_RIGHT;
}

// `first` and then `second`, as one rotation.
EImageRotation ThenTurn(EImageRotation first, EImageRotation second);

} // namespace pelvor
