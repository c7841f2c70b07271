#include "media/input/pace_model.h"

#include <algorithm>

#include "media/rational.h"

namespace pelvor {

void TPaceModel::Open(const std::vector<std::vector<int>>& programmes) {
    FHeld.clear();
    FPaces.clear();
    FProgrammeClocks.Open(programmes);
    FReorderDelays.clear();
    FStreamStarts.clear();
}

void TPaceModel::Seeked() {
    FHeld.clear();
    FPaces.clear();
}

int TPaceModel::Next(TPacket& packet, const TSourceRead& read) {
    ++FJudged;
    if (FHeld.empty()) return read(packet);
    packet = std::move(FHeld.front());
    FHeld.pop_front();
    return 0;
}

std::span<const AVPacket* const> TPaceModel::Ahead(int stream, std::size_t count,
                                                   const TSourceRead& read) {
    const auto slot = static_cast<std::size_t>(stream);
    if (slot >= FAhead.size()) FAhead.resize(slot + 1);
    TAheadRun& run = FAhead[slot];
    if (run.judged != FJudged) {
        run.judged = FJudged;
        run.scanned = 0;
        run.packets.clear();
    }
    const auto take = [&run, stream](const TPacket& packet) {
        if (packet->stream_index == stream) run.packets.push_back(packet.get());
    };
    while (run.packets.size() < count && run.scanned < FHeld.size())
        take(FHeld[run.scanned++]);
    while (run.packets.size() < count && FHeld.size() < kHeldPackets) {
        TPacket packet;
        if (read(packet) < 0) break;
        FHeld.push_back(std::move(packet));
        ++run.scanned;
        take(FHeld.back());
    }
    return std::span<const AVPacket* const>(run.packets).first(std::min(count, run.packets.size()));
}

const TStreamPace* TPaceModel::known_pace(int stream) const {
    const auto found = FPaces.find(stream);
    return found != FPaces.end() ? &found->second : nullptr;
}

std::optional<double> TPaceModel::reorder_delay(int stream) const {
    const auto found = FReorderDelays.find(stream);
    return found != FReorderDelays.end() ? std::optional(found->second) : std::nullopt;
}

double TPaceModel::stream_start(int stream) const {
    const auto found = FStreamStarts.find(stream);
    return found != FStreamStarts.end() ? found->second : kNaN;
}

double TPaceModel::Started(int stream, double seconds) {
    double& start = FStreamStarts.try_emplace(stream, seconds).first->second;
    start = std::min(start, seconds);
    return start;
}

} // namespace pelvor
