// A picture stream whose first picture lies past FFmpeg's probe window (a radio programme's
// slide every ten seconds behind its sound, which the MPEG-2 parser completes only at the
// next) leaves the stream-info step without a picture size, and no encoder opens without one,
// while FFmpeg's own conversion learns it from the first picture it decodes. Such a file is
// probed again over a wider window.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace pelvor {

// Whether a picture stream (not a cover) is still without its size after the stream-info step.
bool PictureSizeUnknown(const AVFormatContext& context);

// Sets the stream-info step's window wide enough for a picture every half minute.
void WidenProbeWindow(AVFormatContext& context);

} // namespace pelvor
