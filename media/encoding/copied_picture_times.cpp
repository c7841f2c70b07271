#include "media/encoding/copied_picture_times.h"

#include <algorithm>

extern "C" {
#include <libavutil/common.h>
}

#include "media/forgotten_time.h"

namespace pelvor {

namespace {
// Far more pictures than any stream puts between two reference pictures: a damaged or
// crafted stream that never sends the next one does not hold its pictures in memory.
constexpr std::size_t kMostWaiting = 256;
} // namespace

TCopiedPictureTimes::TCopiedPictureTimes(const AVCodecParameters& source)
    : FRoles(source.codec_id, source.extradata, source.extradata_size),
      FSourceReorders(source.video_delay > 0) {}

bool TCopiedPictureTimes::Take(TPacket packet, std::deque<TPacket>& ready) {
    AVPacket& pkt = *packet.get();
    const bool timed = pkt.pts != AV_NOPTS_VALUE;
    // Pictures whose roles cannot be read are parsed only when their time is to be found.
    const EPictureRole role =
        timed && !FRoles.readable() ? EPictureRole::Unknown : FRoles.Read(pkt.data, pkt.size);
    if (role == EPictureRole::Reference && !FWaiting.empty() && pkt.dts != AV_NOPTS_VALUE)
        Release(pkt.dts, ready);
    if (!timed && pkt.dts != AV_NOPTS_VALUE) {
        // A time its reader forgot as damage leaves the picture where a decoder shows it: at
        // its decoding time.
        const bool order_unknown = !FRoles.readable() && (FSourceReorders || FRoles.holds_back());
        if (order_unknown && !TimeForgotten(pkt)) return false;
        // A reference picture waits for the next one: only then is it known whether B
        // pictures come before it. Any other picture shows as it decodes.
        if (role == EPictureRole::Reference) {
            FWaiting.push_back(std::move(packet));
            return true;
        }
        pkt.pts = pkt.dts;
    }
    Pass(std::move(packet), ready);
    return true;
}

void TCopiedPictureTimes::Pass(TPacket packet, std::deque<TPacket>& ready) {
    if (FWaiting.empty()) {
        ready.push_back(std::move(packet));
        return;
    }
    FWaiting.push_back(std::move(packet));
    // No next reference picture tells where the held one shows: it shows as it decodes,
    // before the pictures decoded after it and at a time of its own.
    if (FWaiting.size() >= kMostWaiting) Release(FWaiting.front()->dts, ready);
}

void TCopiedPictureTimes::Release(std::int64_t next_reference_dts, std::deque<TPacket>& ready) {
    AVPacket& reference = *FWaiting.front().get();
    reference.pts =
        FRoles.holds_back() ? std::max(reference.dts, next_reference_dts) : reference.dts;
    for (TPacket& waiting : FWaiting)
        ready.push_back(std::move(waiting));
    FWaiting.clear();
}

void TCopiedPictureTimes::Finish(std::deque<TPacket>& ready) {
    if (FWaiting.empty()) return;
    const AVPacket& last = *FWaiting.back().get();
    // Times are the source's: the sum saturates rather than wraps.
    Release(av_sat_add64(last.dts, std::max<std::int64_t>(last.duration, 1)), ready);
}

} // namespace pelvor
