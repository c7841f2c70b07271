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
// milliseconds or jittering by a few read as their rate, and never slower than the pictures
// between two stills (a slide show's few quick pictures keep their own spacing); close to a
// standard rate taken as that one. Where that rate would put two pictures in one step (a sparse
// timeline of uneven steps), the slowest standard rate on whose ticks every picture sits, so
// that the sparse timeline keeps at least its fastest run's rate and loses no picture. {0, 1}
// for too few times. `tick` (seconds, 0: none) is the
// stream's time unit where its stated rate is a picture a tick (AVI): where every time is a whole
// number of ticks and no coarser grid holds them all, the tick is the grid, as the pictures of a
// sparse stream whose steps share no longer one (5, 6 and 7 ticks) still each sit on a tick.
::AVRational FastestPictureRate(std::vector<double> times, double tick = 0);

// The stream's tick (seconds) where its stated frame rate is one picture a tick of its time
// base, else 0.
double PictureTick(::AVRational time_base, ::AVRational frame_rate);

} // namespace pelvor
