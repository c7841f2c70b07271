// How the project measures a media file: its playing time and its audio streams, found by
// opening it in an input cluster and decoding until the duration is known.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
}

namespace pelvor {

struct TMediaProbeStream {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec_name;
};

struct TMediaProbeResult {
    double duration = 0; // seconds
    int audio_stream_count = 0;
    std::vector<TMediaProbeStream> streams;
};

// True when the file opens, holds at least one audio stream and plays longer than one
// second. `result` holds what was found either way (empty when the file did not open).
bool ProbeMediaFile(const std::string& file_name, TMediaProbeResult& result);

} // namespace pelvor
