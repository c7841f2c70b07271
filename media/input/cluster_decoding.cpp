/*
 * Drives the cluster's decoding loop and returns the status that ended it.
 */
#include "media/input/cluster_decoding.h"

namespace pelvor {

EDecoderStatus DecodeClusterToEnd(TFFmpegInputFileCluster& cluster,
                                  const std::function<void(TMultimediaStream&)>& use) {
    EDecoderStatus status = DECSTAT_READY;
    while (status != DECSTAT_END && status != DECSTAT_CLOSED && status != DECSTAT_CRASH) {
        TFFmpegInputFileCluster::StreamPtr stream;
        status = cluster.decode_packet(stream);
        // Other statuses, or data without a stream, just lead to another decode call; `use` runs
        // before the next one.
        if (status == DECSTAT_DATA && stream) use(*stream);
    }
    return status;
}

} // namespace pelvor
