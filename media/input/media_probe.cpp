#include "media/input/media_probe.h"

#include <cmath>
#include <limits>
#include <thread>

#include "media/demux/mp4/mp4_index_memory.h"
#include "media/input/cluster_decoding.h"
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

// What reading a file's packets to the end found.
struct TPacketMeasure {
    double duration = std::numeric_limits<double>::quiet_NaN(); // NaN: nothing measured
    bool untimed_sound = false; // a sound-only file whose packets told no time
};

// A sound file is measured by reading its packets to the end: what its container declares
// may be an estimate from the bit rate, hold an encoder's delay and padding, or lie beyond
// the end of a cut-off file. The side file then keeps the result for the next opening. A file
// with pictures keeps a duration its container states.
TPacketMeasure MeasurePackets(const std::string& file_name) {
    TFFmpegInputFile file;
    file.set_filename(file_name);
    if (!file.open(0) || (file.duration_exact() && HasVideo(file))) return {};
    file.parse_sections();
    if (file.monotonizer().Measured()) return {file.duration(), false};
    return {std::numeric_limits<double>::quiet_NaN(), !HasVideo(file)};
}

// The length of the first audio stream's decoded samples, the cluster (just opened) decoded
// to its end: the only length of a sound whose packets tell no time (RealAudio 14.4).
double DecodedSoundSeconds(TFFmpegInputFileCluster& cluster) {
    int audio_index = -1;
    for (const auto& each : cluster.streams()->Streams())
        if (audio_index < 0 && each->codec_type() == AVMEDIA_TYPE_AUDIO)
            audio_index = each->stream_index();
    double seconds = 0;
    DecodeClusterToEnd(cluster, [&](TMultimediaStream& stream) {
        if (stream.stream_index() != audio_index) return;
        seconds += stream.lock_params().aud.get_duration();
        stream.unlock_params();
    });
    return seconds;
}

} // namespace

bool ProbeMediaFile(const std::string& file_name, TMediaProbeResult& result) {
    result = {};
    // The packets are read, then the file is played: its damage is said once.
    const TMp4RepairsSaidOnce said_once;
    const auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    try {
        const TPacketMeasure measured = MeasurePackets(file_name);
        cluster->Add_file(file_name, -1);
        if (!cluster->open_playback()) return false;
        const double decoded_sound = measured.untimed_sound
                                         ? DecodedSoundSeconds(*cluster)
                                         : std::numeric_limits<double>::quiet_NaN();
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
        if (measured.untimed_sound)
            result.duration = decoded_sound;
        else
            result.duration =
                std::isnan(measured.duration) ? cluster->duration() : measured.duration;
    } catch (const std::exception&) {
        cluster->close_playback();
        return false;
    }
    cluster->close_playback();
    return result.audio_stream_count > 0 && result.duration > kShortestPlayingTime;
}

} // namespace pelvor
