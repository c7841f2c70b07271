// Whether an output container carries a stream so that players read it back. FFmpeg's muxers
// answer for themselves where they keep a codec table; where that answer is no but the
// muxer's tag tables name the codec (Matroska keeps any codec with a Windows tag in a VFW or
// ACM track), a header written for the stream into memory decides. The transport and program
// streams (and Ogg) take any codec, writing one they have no stream type for as private data
// that no player decodes: for them, and for what a muxer answers for but will not write, a
// table of our own holds the answer.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace pelvor {

// `par` is the stream's as the muxer gets it, `time_base` its stream's.
bool OutputCarriesStream(const AVOutputFormat& format, const AVCodecParameters& par,
                         ::AVRational time_base);

// The common containers that carry the stream, by their file extensions ("MKV, AVI, OGG");
// empty when none does.
std::string ContainersCarryingStream(const AVCodecParameters& par, ::AVRational time_base);

// The output's container as the user named it, with its article: the file's extension ("a MOV",
// "an MP4"; the muxer may be another's, a .mov file gets the mp4 one), else the muxer's name.
std::string ContainerKindOfFile(const std::string& file_name, const AVOutputFormat& format);

} // namespace pelvor
