// A track whose own clock stretches it far past the movie it belongs to. One field sets a
// track's clock: its time scale (0 or an impossible value, which FFmpeg reads as one tick a
// second) or a sample duration repeated over every sample; damaged, it alone makes a second
// of pictures last hours. A healthy file's movie lasts as long as its longest track, so a
// track far longer than the movie, while another track agrees with the movie, has a damaged
// clock: the movie's duration is the plausible one and stands in, said once. A time scale far
// too fine does the opposite, cramming the track into a blink, samples of microseconds, and
// is mended alike. Tracks that merely end early (their samples keep plausible lengths), and
// files whose tracks all disagree with the movie, are left alone.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace pelvor {

// Whether a track is stretched. FFmpeg applies a track's edit list on the track's own clock,
// so under a damaged one the edit cuts away nearly every sample: such a file is opened again
// without edit lists before the clock is mended.
bool HasStretchedTrack(AVFormatContext& context);

// Rescales the time base (and the rates and duration told in it) of every stretched or crammed
// track. A crammed track keeps its edit list: its edits cut by the same wrong clock as its
// samples run, so they stay in place once the clock is mended.
void MendStretchedTrackClocks(AVFormatContext& context);

} // namespace pelvor
