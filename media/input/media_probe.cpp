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

// Pictures that play, not a cover attached to a sound.
bool HasVideo(const TFFmpegInputFile& file) {
    bool video = false;
    file.enum_avstream(
        [&](const TExtAvStream& avs) {
            video |= !(avs.St->disposition & AV_DISPOSITION_ATTACHED_PIC);
        },
        AVMEDIA_TYPE_VIDEO);
    return video;
}

// A sound file is measured by reading its packets to the end: what its container declares
// may be an estimate from the bit rate, hold an encoder's delay and padding, or lie beyond
// the end of a cut-off file. The side file then keeps the result for the next opening. A file
// with pictures keeps a duration its container states (NaN here).
double MeasuredDuration(const std::string& file_name) {
    TFFmpegInputFile file;
    file.set_filename(file_name);
    if (!file.open(0) || (file.duration_exact() && HasVideo(file)))
        return std::numeric_limits<double>::quiet_NaN();
    file.parse_sections();
    return file.monotonizer().Measured() ? file.duration()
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
