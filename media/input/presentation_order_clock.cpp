#include "media/input/presentation_order_clock.h"

#include <algorithm>
#include <limits>
#include <string_view>

extern "C" {
#include <libavutil/common.h>
}

#include "media/demux_source.h"

namespace pelvor {
namespace {

// Decoders hold at most 16 pictures back to reorder them; a deeper order read from the
// pictures is damage.
constexpr int kDeepestReorder = 16;
// A stream's pictures read ahead to find its delay: enough for the deepest order to show
// once (a picture, then as many held back, then as many B pictures before the next one).
constexpr std::size_t kPicturesToOrder = 2 * kDeepestReorder + 1;
// What may be held for them: a slide show's pictures lie seconds apart among the sound's
// small packets.
constexpr std::size_t kMostPacketsHeld = 16384;
constexpr std::int64_t kMostBytesHeld = 16 << 20;
// Containers whose packets carry presentation times alone (FFmpeg's names).
constexpr std::string_view kPresentationTimedFormats[] = {"matroska,webm"};

bool StoresPresentationTimesAlone(TInputFormatRef format) {
    return format.ffmpeg &&
           std::find(std::begin(kPresentationTimedFormats), std::end(kPresentationTimedFormats),
                     format.name()) != std::end(kPresentationTimedFormats);
}

// How many pictures a stream holds back at most: for each picture, the pictures decoded
// before it that show after it.
int ReorderDepth(const std::vector<const AVPacket*>& ahead) {
    int deepest = 0;
    for (std::size_t i = 0; i < ahead.size(); ++i) {
        int later = 0;
        for (std::size_t j = 0; j < i; ++j)
            later += ahead[j]->pts > ahead[i]->pts;
        deepest = std::max(deepest, later);
    }
    return std::min(deepest, kDeepestReorder);
}

// One picture's length in the stream's ticks, from its average rate; 1 when unknown.
std::int64_t PictureTicks(const AVStream& stream) {
    const ::AVRational rate = stream.avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0 || stream.time_base.num <= 0) return 1;
    return av_rescale_q(1, av_inv_q(rate), stream.time_base);
}

// A picture's length bounded so that the delay in ticks cannot overflow.
std::int64_t BoundedTicks(std::int64_t ticks) {
    return std::clamp<std::int64_t>(
        ticks, 1, std::numeric_limits<std::int64_t>::max() / (kDeepestReorder + 1));
}

} // namespace

TPresentationOrderClock::TPresentationOrderClock(int probed_delay, std::int64_t picture_ticks)
    : FDelay(std::clamp(probed_delay, 0, kDeepestReorder)),
      FPictureTicks(BoundedTicks(picture_ticks)) {}

void TPresentationOrderClock::Start(const std::vector<const AVPacket*>& ahead) {
    std::vector<const AVPacket*> timed;
    for (const AVPacket* packet : ahead)
        if (packet->pts != AV_NOPTS_VALUE) timed.push_back(packet);
    FDelay = std::max(FDelay, ReorderDepth(timed));
    // No picture after the first d + 1 shows before them.
    const std::size_t leading = std::min(timed.size(), std::size_t(FDelay) + 1);
    FFirstShown = timed.empty() ? 0 : timed.front()->pts;
    for (std::size_t i = 0; i < leading; ++i)
        FFirstShown = std::min(FFirstShown, timed[i]->pts);
    if (!timed.empty() && timed.front()->duration > 0)
        FPictureTicks = BoundedTicks(timed.front()->duration);
    FShownLater = {};
    FTaken = 0;
    FStarted = true;
}

void TPresentationOrderClock::Take(AVPacket& packet) {
    if (packet.pts == AV_NOPTS_VALUE) return;
    FShownLater.push(packet.pts);
    std::int64_t decoded;
    if (FTaken < FDelay) {
        decoded = av_sat_sub64(FFirstShown, (FDelay - FTaken) * FPictureTicks);
    } else {
        // The earliest time waiting, this picture's own among them: never after it.
        decoded = FShownLater.top();
        FShownLater.pop();
    }
    ++FTaken;
    packet.dts = decoded;
}

void TPresentationTimedSource::Open(const AVFormatContext& context, TInputFormatRef format) {
    FClocks.clear();
    FHeld.clear();
    if (!StoresPresentationTimesAlone(format)) return;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        // A cover picture is one packet that is never followed.
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
            FClocks.try_emplace(int(i), stream.codecpar->video_delay, PictureTicks(stream));
    }
}

void TPresentationTimedSource::Restart() {
    FHeld.clear();
    for (auto& [index, clock] : FClocks)
        clock.Stop();
}

int TPresentationTimedSource::Read(TDemuxSource& source, TPacket& packet) {
    if (FClocks.empty()) return source.ReadPacket(packet);
    if (FHeld.empty()) {
        const int result = source.ReadPacket(packet);
        if (result < 0) return result;
        FHeld.push_back(std::move(packet));
    }
    const auto found = FClocks.find(FHeld.front()->stream_index);
    if (found != FClocks.end() && !found->second.started())
        StartClock(source, found->first, found->second);
    packet = std::move(FHeld.front());
    FHeld.pop_front();
    if (found != FClocks.end()) found->second.Take(*packet.get());
    return 0;
}

// Reads ahead until the held packets hold the stream's next pictures to order, or the bounds
// or the end come first.
void TPresentationTimedSource::StartClock(TDemuxSource& source, int index,
                                          TPresentationOrderClock& clock) {
    std::vector<const AVPacket*> ahead;
    std::int64_t bytes = 0;
    for (const TPacket& held : FHeld) {
        bytes += held->size;
        if (held->stream_index == index && ahead.size() < kPicturesToOrder)
            ahead.push_back(held.get());
    }
    while (ahead.size() < kPicturesToOrder && FHeld.size() < kMostPacketsHeld &&
           bytes < kMostBytesHeld) {
        TPacket packet;
        if (source.ReadPacket(packet) < 0) break;
        bytes += packet->size;
        FHeld.push_back(std::move(packet));
        if (FHeld.back()->stream_index == index) ahead.push_back(FHeld.back().get());
    }
    clock.Start(ahead);
}

} // namespace pelvor
