// Whether an output container carries a codec so that players read it back. FFmpeg's muxers
// answer for themselves where they keep a codec table; the transport and program streams
// (and Ogg) do not, and write a codec they have no stream type for as private data that no
// player decodes: for them, and for what a muxer answers for but will not write, a table of
// our own holds the answer.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace pelvor {

bool OutputCarriesCodec(const AVOutputFormat& format, AVCodecID codec);

// The common containers that carry the codec, by their file extensions ("MKV, AVI, OGG");
// empty when none does.
std::string ContainersCarryingCodec(AVCodecID codec);

} // namespace pelvor
