// Decoding an input cluster through to its end, one decoded frame at a time.
#pragma once

#include <functional>

#include "media/input/input_file_cluster.h"

namespace pelvor {

// Hands the stream of every decoded frame to `use` until the cluster ends, closes or crashes;
// answers which of them stopped it.
EDecoderStatus DecodeClusterToEnd(TFFmpegInputFileCluster& cluster,
                                  const std::function<void(TMultimediaStream&)>& use);

} // namespace pelvor
