// The streams of an MP4 file whose composition offsets give two pictures one time (found by
// the demux source's index check): their pictures show in the order they decode to, each
// placed by its decoding time as a decoder hands it out. Streams of the codecs whose stamps
// TPresentationStampCheck reads are left to it.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace pelvor {

// The indexes of the streams of those tracks, said once each.
std::vector<int> StreamsShownInDecodingOrder(const std::vector<std::uint32_t>& damaged_tracks,
                                             const AVFormatContext& context);

} // namespace pelvor
