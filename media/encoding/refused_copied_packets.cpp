/*
 * Gathers the packets a muxer refused into one open run per stream, keyed by stream index, and
 * logs a run only once it ends. Refused opens or extends a run, and Written ends it when a packet
 * of that stream gets through. Finish has to come last, since it alone says the runs that no
 * written packet ended.
 */
#include "media/encoding/refused_copied_packets.h"

#include "foundation/log.h"

namespace pelvor {
namespace {

double RefusedPacketSeconds(const AVStream& stream, std::int64_t ticks) {
    return ticks == AV_NOPTS_VALUE ? 0.0 : double(ticks) * av_q2d(stream.time_base);
}

} // namespace

void TRefusedCopiedPackets::Refused(const AVStream& stream, const AVPacket& packet) {
    // The dts comes first; a packet with neither time counts as lying at 0 s.
    const std::int64_t ticks = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    const double at = RefusedPacketSeconds(stream, ticks);
    const double end =
        at + RefusedPacketSeconds(stream, std::max<std::int64_t>(packet.duration, 0));
    const auto [run, opened] = FOpen.try_emplace(packet.stream_index);
    if (opened) {
        const char* kind = av_get_media_type_string(stream.codecpar->codec_type);
        run->second = {kind ? kind : "data", at, end, 0};
    }
    // Times may go back within a run, so the end only grows: after 5.0 to 5.032 s, a packet at 4.0
    // s leaves both ends as they are.
    run->second.to = std::max(run->second.to, end);
    ++run->second.count;
}

void TRefusedCopiedPackets::Written(int stream_index) {
    const auto run = FOpen.find(stream_index);
    if (run == FOpen.end()) return;
    Say(stream_index, run->second);
    FOpen.erase(run);
}

void TRefusedCopiedPackets::Finish() {
    for (const auto& [stream_index, run] : FOpen)
        Say(stream_index, run);
    FOpen.clear();
}

void TRefusedCopiedPackets::Say(int stream_index, const TRun& run) const {
    AddLogFmt(LK_ERROR,
              "Damaged data in the copied %s stream %d from %.3f s to %.3f s: %d packets the "
              "output cannot take are left out",
              run.kind, stream_index, run.from, run.to, run.count);
}

} // namespace pelvor
