// How fast a video stream's pictures come where they come fastest, measured from the
// stream's own packets. A rate guessed from the opening pictures (FFmpeg's) misses a stream
// that speeds up later (a phone's 24 fps in low light turning to 30), and an average lies
// below the fast stretches; an output slower than them loses pictures.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <vector>

#include "media/streams/multimedia_interfaces.h"

namespace pelvor {

// The times, in seconds, of all the stream's packets, read from the start of its file
// through a demuxer of its own (the file's reading is not disturbed): presentation
// times, else decoding times where too few packets tell the first; empty when the file
// cannot be read again or too few packets tell either.
std::vector<double> ReadPictureTimes(const TExtAvStream& stream);

// The rate of the shortest regular step between the finite times (in any order): the fastest run
// of pictures, averaged over enough of them that times rounded to milliseconds or
// jittering by a few read as their rate, close to a standard rate taken as that one.
// {0, 1} for too few times.
::AVRational FastestPictureRate(std::vector<double> times);

} // namespace pelvor
