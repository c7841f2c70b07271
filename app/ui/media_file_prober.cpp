#include "app/ui/media_file_prober.h"

#include "media/input/media_probe.h"

namespace pelvor {
namespace {

class TMediaPipelineProber : public IMediaProber {
public:
    TMediaProbeAnswer Probe(const std::string& FileName) override {
        TMediaProbeResult result;
        ProbeMediaFile(FileName, result);
        // A file that opened is measured, and the project judges the numbers.
        if (result.streams.empty()) return {TMediaProbeAnswer::Failed, 0, 0};
        return {TMediaProbeAnswer::Measured, result.duration, result.audio_stream_count};
    }
};

} // namespace

std::shared_ptr<IMediaProber> MediaPipelineProber() {
    return std::make_shared<TMediaPipelineProber>();
}

} // namespace pelvor
