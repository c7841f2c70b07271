/*
 * Hands out an input's packets one at a time while letting timing rules look ahead and back.
 * Packets read early wait in one queue shared by all streams, and Next empties it before it reads
 * the source again. Each call of Next raises a count, which marks look-ahead results as stale and
 * tells the packet being judged from those before it. Starts, delays and flagged packets are kept
 * per stream beside this.
 */
#include "media/input/pace_model.h"

#include <algorithm>
#include <cmath>

#include "media/rational.h"

namespace pelvor {

// FJudged is not reset: it counts on, so the next call of Next makes any run left in FAhead stale.
void TPaceModel::Open(const std::vector<std::vector<int>>& programmes) {
    FHeld.clear();
    FPaces.clear();
    FTaken.clear();
    FProgrammeClocks.Open(programmes);
    FReorderDelays.clear();
    FStreamStarts.clear();
    FPacketsShownFrom.clear();
    FPacketsDecodedFrom.clear();
    FFlagged.clear();
}

// Stream starts, reorder delays and programme clocks stay, since they describe the file and not
// the place being read.
void TPaceModel::Seeked() {
    FHeld.clear();
    FPaces.clear();
    FTaken.clear();
    FFlagged.clear();
}

int TPaceModel::Next(TPacket& packet, const TSourceRead& read) {
    // Raised before anything is read, even when the read then fails. Taking the front packet
    // shifts the positions in FHeld, so the `scanned` places found earlier must not be used again.
    ++FJudged;
    if (FHeld.empty()) {
        const int result = read(packet);
        if (result >= 0) Taken(*packet.get());
        return result;
    }
    packet = std::move(FHeld.front());
    FHeld.pop_front();
    Taken(*packet.get());
    return 0;
}

void TPaceModel::Taken(const AVPacket& packet) {
    std::deque<TTaken>& taken = FTaken[packet.stream_index];
    taken.push_back({FJudged, {packet.pts, packet.dts}});
    // The one being judged and kLongestLeadPictures before it.
    if (taken.size() > std::size_t(kLongestLeadPictures) + 1) taken.pop_front();
}

std::vector<TPaceModel::TTakenTimes> TPaceModel::Before(int stream) const {
    std::vector<TTakenTimes> before;
    if (const auto found = FTaken.find(stream); found != FTaken.end())
        for (const TTaken& taken : found->second)
            if (taken.judged != FJudged) before.push_back(taken.times);
    // When the packet being judged belongs to another stream, none of this stream's entries was
    // left out above, and the deque may hold one more than the limit; the oldest goes.
    if (before.size() > std::size_t(kLongestLeadPictures)) before.erase(before.begin());
    return before;
}

// Asking again for the same packet continues where the last call stopped. `stream` must not be
// negative, as it indexes FAhead. The span points into the run's own vector, so use it before the
// next call for this stream.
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
    // Reached with too few packets only once everything held has been scanned. Packets of other
    // streams are kept as well, so the bound counts all streams together.
    while (run.packets.size() < count && FHeld.size() < kHeldPackets) {
        TPacket packet;
        if (read(packet) < 0) break;
        FHeld.push_back(std::move(packet));
        ++run.scanned;
        take(FHeld.back());
    }
    // An earlier call may have found more than is wanted now: with 5 found and 2 asked for, the
    // first 2 are given.
    return std::span<const AVPacket* const>(run.packets).first(std::min(count, run.packets.size()));
}

// Does not create an entry, as pace() does; null means that no pace was begun since the opening or
// the last seek.
const TStreamPace* TPaceModel::known_pace(int stream) const {
    const auto found = FPaces.find(stream);
    return found != FPaces.end() ? &found->second : nullptr;
}

std::optional<double> TPaceModel::reorder_delay(int stream) const {
    const auto found = FReorderDelays.find(stream);
    return found != FReorderDelays.end() ? std::optional(found->second) : std::nullopt;
}

namespace {

double KnownStart(const std::map<int, double>& starts, int stream) {
    const auto found = starts.find(stream);
    return found != starts.end() ? found->second : kNaN;
}

double EarlierStart(std::map<int, double>& starts, int stream, double seconds) {
    double& start = starts.try_emplace(stream, seconds).first->second;
    // Times of 2.0, 1.5 and 3.0 leave 1.5. fmin passes over NaN, so a NaN stored first gives way
    // to the first real time.
    start = std::fmin(start, seconds);
    return start;
}

} // namespace

double TPaceModel::stream_start(int stream) const {
    return KnownStart(FStreamStarts, stream);
}

double TPaceModel::packets_shown_from(int stream) const {
    return KnownStart(FPacketsShownFrom, stream);
}

double TPaceModel::packets_decoded_from(int stream) const {
    return KnownStart(FPacketsDecodedFrom, stream);
}

double TPaceModel::Started(int stream, double seconds) {
    return EarlierStart(FStreamStarts, stream, seconds);
}

void TPaceModel::PacketRead(int stream, double shown, double decoded) {
    EarlierStart(FPacketsShownFrom, stream, shown);
    if (!std::isnan(decoded)) EarlierStart(FPacketsDecodedFrom, stream, decoded);
}

void TPaceModel::Flagged(const TFlaggedPacket& packet) {
    // A waiting entry keeps its read time and the start of its loss; only the end moves. A loss
    // from 10.0 to 10.5 followed by one to 11.2 becomes 10.0 to 11.2, and its followers are
    // counted anew. Sections are not compared here: FlaggedBefore, asked first, drops an entry
    // waiting from another section.
    const auto [found, fresh] = FFlagged.try_emplace(packet.stream, packet);
    if (fresh) return;
    found->second.lost_to = packet.lost_to;
    found->second.followers = 0;
}

std::optional<TFlaggedPacket> TPaceModel::FlaggedBefore(int stream, int section) {
    // A parser hands out the frame the flagged data completed and holds back the one it began,
    // which comes out after it, before the joint.
    constexpr int kHeldByParser = 1;
    const auto found = FFlagged.find(stream);
    if (found == FFlagged.end()) return std::nullopt;
    TFlaggedPacket& flagged = found->second;
    const bool at_joint = section != flagged.section;
    // The first follower in the section only raises the count from 0 to 1; the second finds 1 and
    // lets the flagged packet out.
    if (!at_joint && flagged.followers++ < kHeldByParser) return std::nullopt;
    // Copied because the erase destroys what `flagged` refers to. At a joint the entry is erased
    // too, but nothing is reported.
    const TFlaggedPacket damaged = flagged;
    FFlagged.erase(found);
    if (at_joint) return std::nullopt;
    return damaged;
}

// Also gives packets that had one follower, too few for FlaggedBefore to release them. They come
// in order of stream index, and a second call finds none.
std::vector<TFlaggedPacket> TPaceModel::TakeUnfollowed() {
    std::vector<TFlaggedPacket> unfollowed;
    for (const auto& [stream, flagged] : FFlagged)
        unfollowed.push_back(flagged);
    FFlagged.clear();
    return unfollowed;
}

} // namespace pelvor
