// Whether an output format holds no more than one audio stream (MP3, ADTS, WAVE, FLAC and
// the other bare audio formats), asked of the muxer itself: it is given a header to write
// into memory for one and for two audio streams of the codec.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace pelvor {

// False when the muxer refuses a single stream of the codec too (nothing is known then).
bool OutputTakesOneAudioStream(const AVOutputFormat& format, AVCodecID codec);

} // namespace pelvor
