/*
 * Ties a cluster's playback to an encode, recording whether it was opened here so that closing
 * spares one already running.
 */
#include "media/encoding/cluster_encoder_source.h"

namespace pelvor {

bool TClusterEncoderSource::open() {
    FOpenedPlayback = FCluster->open_playback();
    return FOpenedPlayback || FCluster->state() != DECSTAT_CLOSED;
}

void TClusterEncoderSource::close() {
    if (FOpenedPlayback) FCluster->close_playback();
    FOpenedPlayback = false;
}

} // namespace pelvor
