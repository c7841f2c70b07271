// An input file cluster as the source of an encode. The encode opens the cluster's playback
// and closes it again at its end; a cluster whose playback its owner opened stays open.
#pragma once

#include <memory>

#include "media/encoding/encoder_source.h"
#include "media/input/input_file_cluster.h"

namespace pelvor {

class TClusterEncoderSource : public IEncoderSource {
public:
    explicit TClusterEncoderSource(std::shared_ptr<TFFmpegInputFileCluster> cluster)
        : FCluster(std::move(cluster)) {}

    bool open() override;
    void close() override;
    double duration() const override { return FCluster->duration(); }
    // A file's length, stated by its container or measured by a probe, only guides progress:
    // the job ends where the decoder's output does.
    bool duration_exact() const override { return false; }
    EDecoderStatus decode_packet(std::shared_ptr<TMultimediaStream>& stream) override {
        return FCluster->decode_packet(stream);
    }

    const std::shared_ptr<TFFmpegInputFileCluster>& cluster() const { return FCluster; }

private:
    std::shared_ptr<TFFmpegInputFileCluster> FCluster;
    bool FOpenedPlayback = false;
};

} // namespace pelvor
