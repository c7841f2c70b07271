#include "media/input/media_probe.h"

#include <cmath>
#include <limits>
#include <thread>

#include "media/input/input_file_cluster.h"

namespace pelvor {
namespace {

constexpr double kShortestPlayingTime = 1.0;

std::string CodecName(const AVStream* st) {
    return st ? avcodec_get_name(st->codecpar->codec_id) : "none";
}

// A duration the container only estimates from its bit rate is measured by reading the
// packets to the end; the side file then keeps it for the next opening. NaN when the
// container's own duration stands.
double MeasuredDuration(const std::string& file_name) {
    TFFmpegInputFile file;
    file.set_filename(file_name);
    if (!file.open(0) || file.duration_exact()) return std::numeric_limits<double>::quiet_NaN();
    file.parse_sections();
    return file.monotonizer().Completed() ? file.duration()
                                          : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

bool ProbeMediaFile(const std::string& file_name, TMediaProbeResult& result) {
    result = {};
    const auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    try {
        const double measured = MeasuredDuration(file_name);
        cluster->Add_file(file_name, -1);
        if (!cluster->open_playback()) return false;
        TFFmpegInputFileCluster::StreamPtr stream;
        for (EDecoderStatus status = DECSTAT_READY;
             !(cluster->duration() > 0) && (status == DECSTAT_READY || status == DECSTAT_DATA);
             std::this_thread::yield())
            status = cluster->decode_packet(stream);
        cluster->seek(0);
        for (const auto& each : cluster->streams()->Streams())
            result.streams.push_back({each->codec_type(), CodecName(each->av_stream())});
        result.audio_stream_count =
            static_cast<int>(cluster->streams()->getcount_by_type(AVMEDIA_TYPE_AUDIO));
        result.duration = std::isnan(measured) ? cluster->duration() : measured;
    } catch (const std::exception&) {
        cluster->close_playback();
        return false;
    }
    cluster->close_playback();
    return result.audio_stream_count > 0 && result.duration > kShortestPlayingTime;
}

} // namespace pelvor
