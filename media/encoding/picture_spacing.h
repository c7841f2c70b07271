// How fast a video stream's pictures come where they come fastest, measured from the
// stream's own packets. A rate guessed from the opening pictures (FFmpeg's) misses a stream
// that speeds up later (a phone's 24 fps in low light turning to 30), and an average lies
// below the fast stretches; an output slower than them loses pictures.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <vector>

namespace pelvor {

// The rate of the shortest regular step between the finite times (in any order): the step of
// the grid every time sits on where there is one (a sparse timeline shows every picture at its
// time), else the fastest run of pictures, averaged over enough of them that times rounded to
// milliseconds or jittering by a few read as their rate; close to a standard rate taken as
// that one. {0, 1} for too few times.
::AVRational FastestPictureRate(std::vector<double> times);

} // namespace pelvor
