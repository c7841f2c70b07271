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

} // namespace pelvor
