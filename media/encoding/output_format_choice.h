// The muxer an output file gets by its name: the first three characters of its extension,
// case ignored, pick "mov" -> mp4, "mkv" -> matroska, "m2t" -> mpegts, "vob"/"ifo" -> dvd;
// any other extension is FFmpeg's guess from that short name and the file name.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace pelvor {

// Null when FFmpeg has no such muxer.
const AVOutputFormat* OutputFormatForFile(const std::string& file_name);

// Matroska and WebM store no decoding times: FFmpeg keeps their times from going negative by
// the presentation times alone, so a picture may decode before the output's zero.
bool StoresNoDecodingTimes(const AVOutputFormat& format);

// The decoder delay of a copied sound that the muxer keeps as the track's own, which its times
// then count from (Matroska's codec delay, which FFmpeg writes for Opus alone): seconds, in
// whole ticks of `time_base` as the muxer rounds it; 0 where it keeps none.
double KeptCodecDelay(const AVOutputFormat& format, const AVCodecParameters& par,
                      ::AVRational time_base);

} // namespace pelvor
