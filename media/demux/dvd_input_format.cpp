/*
 * Keeps the DVD demuxer's probe and factory in two atomics and reaches them through forwarders, so
 * the format row stays constant while they are set or cleared. With none set, the probe scores 0
 * and the factory gives null.
 */
#include "media/demux/dvd_input_format.h"

#include <atomic>

namespace pelvor {

namespace {

std::atomic<TOwnProbe> dvd_probe{nullptr};
std::atomic<TOwnDemuxerFactory> dvd_factory{nullptr};

int ForwardDvdProbe(const AVProbeData* data) {
    // Loaded once, so a store between the test and the call cannot turn it null.
    const TOwnProbe probe = dvd_probe.load();
    return probe ? probe(data) : 0;
}

std::unique_ptr<IOwnDemuxer> ForwardDvdCreate() {
    const TOwnDemuxerFactory create = dvd_factory.load();
    return create ? create() : nullptr;
}

} // namespace

void SetDvdDemuxerImplementation(TOwnProbe probe, TOwnDemuxerFactory create) {
    dvd_probe.store(probe);
    dvd_factory.store(create);
}

TDvdDemuxerImplementation DvdDemuxerImplementation() {
    return {.probe = dvd_probe.load(), .create = dvd_factory.load()};
}

const TOwnInputFormat kDvdInputFormat = {
    .name = "DVD",
    .long_name = "DVD-Video Demuxer",
    .extensions = nullptr,
    .flags = AVFMT_SHOW_IDS,
    .probe = ForwardDvdProbe,
    .create = ForwardDvdCreate,
};

} // namespace pelvor
