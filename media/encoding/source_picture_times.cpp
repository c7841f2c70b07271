#include "media/encoding/source_picture_times.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/log.h"
#include "foundation/log_quiet.h"
#include "media/ffmpeg_log.h"
#include "media/input/ffmpeg_input_file.h"

namespace pelvor {
namespace {

// The whole stream is read where it must be: a phone changes its rate with the light at any
// moment, and a faster stretch missed loses pictures. The bound only keeps the times of a
// hostile file of tiny packets in memory (over 19 hours at 60 pictures a second).
constexpr std::size_t kMostPictureTimes = std::size_t(1) << 22;
// Most packets must tell their time: where only key pictures do, the gaps look slow.
constexpr double kTimedPacketShare = 0.9;
// An index that ends this much before the stream's stated end holds only part of it (the
// fragments of an MP4 read before damage stopped the reading).
constexpr double kIndexEndSlack = 1.0;

struct TTimesRoadRow {
    std::string_view format; // the demuxer's name
    EPictureTimesRoad road;
};

// Formats whose times need no read of the stream. A DVD title shows at its TV system's rate
// (25, or 30000/1001 with fields repeated for film); MP4 and AVI index every picture when the
// file opens. Matroska's cues name only key pictures; transport and program streams have no
// index.
constexpr TTimesRoadRow kTimesRoads[] = {
    {"DVD", EPictureTimesRoad::FixedRate},
    {"mov,mp4,m4a,3gp,3g2,mj2", EPictureTimesRoad::Index},
    {"AVI", EPictureTimesRoad::Index},
    {"avi", EPictureTimesRoad::Index},
};

double TimeInSeconds(std::int64_t ts, ::AVRational time_base) {
    return double(ts) * av_q2d(time_base);
}

std::vector<double> IndexedTimes(const AVStream& st) {
    std::vector<double> times;
    const int count = avformat_index_get_entries_count(&st);
    for (int i = 0; i < count && times.size() < kMostPictureTimes; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(const_cast<AVStream*>(&st), i);
        if (entry && !(entry->flags & AVINDEX_DISCARD_FRAME) && entry->timestamp != AV_NOPTS_VALUE)
            times.push_back(TimeInSeconds(entry->timestamp, st.time_base));
    }
    return times;
}

// Whether the index runs to the stream's stated end: only then may it stand for the stream.
bool IndexReachesEnd(const AVStream& st, const std::vector<double>& times) {
    if (times.empty() || st.duration <= 0 || st.duration == AV_NOPTS_VALUE) return false;
    const double start = st.start_time != AV_NOPTS_VALUE
                             ? TimeInSeconds(st.start_time, st.time_base)
                             : times.front();
    const double last = *std::max_element(times.begin(), times.end());
    return last + kIndexEndSlack >= start + TimeInSeconds(st.duration, st.time_base);
}

EPictureTimesRoad FormatRoad(const TFFmpegInputFile& file) {
    const std::string_view format = file.AVcontainer().name();
    for (const TTimesRoadRow& row : kTimesRoads)
        if (row.format == format) return row.road;
    return EPictureTimesRoad::WholeRead;
}

// The file read again as the encode reads it, through a reader of its own: the times are the
// ones the reader hands out after its timing rules, so the rate suits the pictures the encode
// is given (a raw reading would measure times the rules then move or forget).
TPictureTimes ReadWholeStream(TFFmpegInputFile& file, int index, const TPictureTimesWatch& watch) {
    TPictureTimes result;
    // What this reading meets, the encode's own reading says.
    const TQuietFFmpegThread quiet_ffmpeg;
    const TQuietLogThread quiet_log;
    TFFmpegInputFile again;
    again.set_cluster(file.cluster());
    again.set_options(file.options());
    again.set_objects(file.objects());
    again.set_AVstream_override(file.AVstream_override());
    if (!again.open(0, file.AVcontainer())) return result;
    if (index < 0 || std::size_t(index) >= again.AVcontext()->nb_streams) return result;
    const std::int64_t size = avio_size(again.AVcontext()->pb);
    // Presentation times where (nearly) every packet tells one, else the times on the
    // reader's timeline (a programme stream's B pictures come without the first): mixed, they
    // would interleave.
    std::vector<double> shown, placed;
    std::size_t pictures = 0;
    AVStream* record = nullptr;
    TFFmpegInputFile::StreamPtr stream;
    while (pictures < kMostPictureTimes) {
        if (watch.cancelled && watch.cancelled()) {
            result.cancelled = true;
            return result;
        }
        TPacket packet;
        double offset = 0;
        if (!again.read_packet(packet, record, offset, stream)) break;
        if (watch.progress && packet->pos >= 0) watch.progress(packet->pos, size);
        if (!record || record->index != index || (packet->flags & AV_PKT_FLAG_DISCARD)) continue;
        ++pictures;
        if (packet->pts != AV_NOPTS_VALUE)
            shown.push_back(TimeInSeconds(packet->pts, record->time_base));
        if (std::isfinite(again.packet_ts())) placed.push_back(again.packet_ts());
    }
    const double enough = kTimedPacketShare * double(pictures);
    if (double(shown.size()) >= enough)
        result.times = std::move(shown);
    else if (double(placed.size()) >= enough)
        result.times = std::move(placed);
    return result;
}

} // namespace

TPictureTimes ReadPictureTimes(const TExtAvStream& stream, const TPictureTimesWatch& watch) {
    auto* file = dynamic_cast<TFFmpegInputFile*>(stream.owner);
    if (!file || !stream.St || !file->opened()) return {};
    const EPictureTimesRoad road = FormatRoad(*file);
    if (road == EPictureTimesRoad::FixedRate)
        return {.road = road, .times = {}, .cancelled = false};
    if (road == EPictureTimesRoad::Index) {
        std::vector<double> times = IndexedTimes(*stream.St);
        if (IndexReachesEnd(*stream.St, times)) return {.road = road, .times = std::move(times)};
    }
    AddLogFmt(LK_INFO, "Video: \"%s\" is read through once before encoding: %s", file->filename(),
              road == EPictureTimesRoad::Index
                  ? "its index does not reach the stream's end"
                  : "its container keeps no index of every picture's time");
    return ReadWholeStream(*file, stream.St->index, watch);
}

} // namespace pelvor
