#include "dvd/demux/damaged_run_attribution.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dvd/demux/vob_sectors.h"

namespace pelvor {

namespace {

// A sound stream whose next frame comes within this many bytes of where its bytes put it lost
// nothing (LPCM counts its packs' 3 header bytes with its samples).
constexpr double kWholeSoundTolerance = 64;
// The most payload a pack holds: what a damaged sector of a sound stream took from it at most.
constexpr double kPackPayloadMost = kVobSectorSize - 14;

} // namespace

void TDamagedRunAttribution::AddPictureStream() {
    FLedgers.emplace_back();
    FLost.push_back(false);
}

void TDamagedRunAttribution::AddSoundStream(bool private_stream) {
    FLedgers.emplace_back(std::in_place, private_stream);
    FLost.push_back(false);
}

bool TDamagedRunAttribution::IsSound(std::size_t stream) const {
    return stream < FLedgers.size() && FLedgers[stream].has_value();
}

void TDamagedRunAttribution::Note(std::size_t stream, std::span<const std::uint8_t> payload,
                                  std::int64_t pts) {
    if (IsSound(stream)) FLedgers[stream]->Note(payload, pts);
}

void TDamagedRunAttribution::EnterVob(std::uint16_t vob_id) {
    if (vob_id == FVobId) return;
    Forget();
    FVobId = vob_id;
}

void TDamagedRunAttribution::Forget() {
    for (auto& ledger : FLedgers)
        if (ledger) ledger->Forget();
    FVobId = 0;
}

// Each sound stream's first frame after the run, and its bytes that come before it.
std::vector<TDamagedRunAttribution::TFrameAhead>
TDamagedRunAttribution::FindNextFrames(const TSoundAheadWalk& walk_after) const {
    std::vector<TFrameAhead> frames(FLedgers.size());
    auto sought = std::ranges::count_if(FLedgers, [](const auto& ledger) { return bool(ledger); });
    walk_after([&](const TSoundAhead& packet) -> bool {
        if (!IsSound(packet.stream)) return sought > 0;
        TFrameAhead& frame = frames[packet.stream];
        if (frame.pts) return sought > 0;
        const TSoundBytes bytes = FLedgers[packet.stream]->Measure(packet.payload);
        if (bytes.first_frame && packet.pts != AV_NOPTS_VALUE) {
            frame.ahead += std::int64_t(*bytes.first_frame);
            frame.pts = packet.pts;
            --sought;
        } else {
            frame.ahead += std::int64_t(bytes.size);
        }
        return sought > 0;
    });
    return frames;
}

void TDamagedRunAttribution::Attribute(std::uint32_t stream_sectors,
                                       const TSoundAheadWalk& walk_after) {
    if (stream_sectors == 0) return;
    const std::vector<TFrameAhead> frames = FindNextFrames(walk_after);
    double sound_sectors = 0;
    for (std::size_t stream = 0; stream < FLedgers.size(); ++stream) {
        if (!FLedgers[stream]) continue;
        const TFrameAhead& frame = frames[stream];
        const auto missing =
            frame.pts ? FLedgers[stream]->MissingBytes(frame.ahead, *frame.pts) : std::nullopt;
        if (missing && std::abs(*missing) <= kWholeSoundTolerance) continue;
        Lose(stream);
        if (missing && *missing > 0) sound_sectors += std::ceil(*missing / kPackPayloadMost);
    }
    if (sound_sectors >= stream_sectors) return;
    for (std::size_t stream = 0; stream < FLedgers.size(); ++stream)
        if (!FLedgers[stream]) Lose(stream);
}

void TDamagedRunAttribution::Lose(std::size_t stream) {
    FLost[stream] = true;
    if (FLedgers[stream]) FLedgers[stream]->Forget();
}

void TDamagedRunAttribution::LoseEveryStream() {
    for (std::size_t stream = 0; stream < FLost.size(); ++stream)
        Lose(stream);
}

std::vector<int> TDamagedRunAttribution::TakeLosses() {
    std::vector<int> lost;
    for (std::size_t stream = 0; stream < FLost.size(); ++stream)
        if (FLost[stream]) lost.push_back(int(stream));
    FLost.assign(FLost.size(), false);
    return lost;
}

} // namespace pelvor
