#include "media/encoding/picture_spacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/demux_source.h"
#include "media/ffmpeg_log.h"
#include "media/input/ffmpeg_input_file.h"
#include "storage/file_cluster_stream.h"

namespace pelvor {
namespace {

// The whole stream is read: a phone changes its rate with the light at any moment, and a
// faster stretch missed loses pictures. Reading packets costs a fraction of a per cent of a
// conversion; the bound only keeps the times of a hostile file of tiny packets in memory
// (over 19 hours at 60 pictures a second).
constexpr std::size_t kMostPictures = std::size_t(1) << 22;
// Most packets must tell their time: where only key pictures do, the gaps look slow.
constexpr double kTimedShare = 0.9;

// Steps are averaged over this many pictures: a time rounded to the millisecond or jittering
// by a few moves the average by a fraction of a per cent. A short clip takes shorter runs, a
// quarter of its pictures, so that its faster part still holds whole ones.
constexpr std::size_t kRunPictures = 32;
constexpr std::size_t kShortestRun = 7;
constexpr std::size_t kFewestPictures = kShortestRun + 1;
// A measured rate this close to a standard one is that one.
constexpr double kStandardTolerance = 0.01;
constexpr int kMaxRateTerm = 65535;

constexpr ::AVRational kStandardRates[] = {
    {10, 1},       {12, 1},       {15, 1},  {24000, 1001},  {24, 1},
    {25, 1},       {30000, 1001}, {30, 1},  {48, 1},        {50, 1},
    {60000, 1001}, {60, 1},       {100, 1}, {120000, 1001}, {120, 1},
};

double TicksToSeconds(std::int64_t ts, ::AVRational time_base) {
    return double(ts) * av_q2d(time_base);
}

::AVRational NearestStandardRate(double rate) {
    ::AVRational nearest{0, 1};
    double best = kStandardTolerance;
    for (const ::AVRational standard : kStandardRates) {
        const double off = std::abs(av_q2d(standard) / rate - 1);
        if (off <= best) {
            best = off;
            nearest = standard;
        }
    }
    if (nearest.num > 0) return nearest;
    return av_d2q(rate, kMaxRateTerm);
}

} // namespace

std::vector<double> ReadPictureTimes(const TExtAvStream& stream) {
    auto* file = dynamic_cast<TFFmpegInputFile*>(stream.owner);
    if (!file || !stream.St || !file->opened()) return {};
    // The conversion reads the file again and says what it meets there.
    const TQuietFFmpegThread quiet;
    TDemuxOpenRequest request;
    request.file_name = file->filename();
    request.stream = file->cluster().GetReadStream(false, 0);
    request.format = file->AVcontainer();
    request.options = file->options();
    request.objects = file->objects();
    std::unique_ptr<TDemuxSource> source;
    if (!request.stream || TDemuxSource::Open(std::move(request), source) < 0) return {};
    const int index = stream.St->index;
    if (index < 0 || std::size_t(index) >= source->streams().size()) return {};
    for (AVStream* other : source->streams())
        if (other->index != index) other->discard = AVDISCARD_ALL;
    const ::AVRational time_base = source->streams()[std::size_t(index)]->time_base;

    // Presentation times where (nearly) every packet tells one, else decoding times (a
    // programme stream's B pictures come without the first): mixed, they would interleave.
    std::vector<double> shown, decoded;
    std::size_t pictures = 0;
    while (pictures < kMostPictures) {
        TPacket packet;
        if (source->ReadPacket(packet) < 0) break;
        if (packet->stream_index != index || (packet->flags & AV_PKT_FLAG_DISCARD)) continue;
        ++pictures;
        if (packet->pts != AV_NOPTS_VALUE) shown.push_back(TicksToSeconds(packet->pts, time_base));
        if (packet->dts != AV_NOPTS_VALUE)
            decoded.push_back(TicksToSeconds(packet->dts, time_base));
    }
    const double enough = kTimedShare * double(pictures);
    if (double(shown.size()) >= enough) return shown;
    if (double(decoded.size()) >= enough) return decoded;
    return {};
}

::AVRational FastestPictureRate(std::vector<double> times) {
    // A time base of nothing gives times of no number, which have no order to sort by.
    std::erase_if(times, [](double t) { return !std::isfinite(t); });
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (times.size() < kFewestPictures) return {0, 1};
    const std::size_t run = std::clamp(times.size() / 4, kShortestRun, kRunPictures);
    double shortest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + run < times.size(); ++i)
        shortest = std::min(shortest, (times[i + run] - times[i]) / double(run));
    if (!(shortest > 0) || !std::isfinite(shortest)) return {0, 1};
    return NearestStandardRate(1 / shortest);
}

} // namespace pelvor
