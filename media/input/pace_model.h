// The pace of one input file's streams as its reader meets them, kept in one place for every
// timing rule to ask: each stream's pace on the timeline (its last time, its step, its jitter),
// the packets read ahead and kept to be handed out (the one look-ahead every rule takes its
// next packets from) and the times of those taken before, each programme's clock in a file of
// several, how much later each stream's pictures show than they decode, where each stream
// starts, and the packets its demuxer flagged as read across damage until the stream's next
// packet tells what they lost. Fed once per packet (Next); the rules ask it and never read
// ahead themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "media/av_records.h"
#include "media/input/decoder_picture_order.h"
#include "media/input/programme_clocks.h"
#include "media/input/stream_pace.h"

namespace pelvor {

// A packet its demuxer flagged as read across damage (a transport stream's continuity count
// broke within it): its time as read, the section of the timeline it was placed in, and the
// stretch of the timeline it would have lost.
struct TFlaggedPacket {
    int stream = -1;
    std::int64_t read_ts = 0; // decoding time, else presentation time, in the stream's base
    int section = -1;
    double lost_from = 0;
    double lost_to = 0;
    int followers = 0; // the stream's packets placed after it in its section so far
};

class TPaceModel {
public:
    // Reads the source's next packet: 0, or below 0 at its end or on a failure.
    using TSourceRead = std::function<int(TPacket&)>;
    // The most packets kept read ahead: the bound of what a damaged file makes the reader hold.
    static constexpr std::size_t kHeldPackets = 500;

    // At the opening: nothing of an earlier opening is kept. `programmes`: the streams of
    // each programme (TProgrammeClocks::Open).
    void Open(const std::vector<std::vector<int>>& programmes);
    // After a seek: the packets read ahead and the streams' paces start again where it landed.
    void Seeked();
    // After the closing: nothing read ahead is kept.
    void Closed() { FHeld.clear(); }

    // The next packet to judge: the first read ahead, else the source's next. Whatever the
    // look-ahead found was for the packet before.
    int Next(TPacket& packet, const TSourceRead& read);
    // Keeps a packet read at the opening, to be handed out before the source is read again.
    void Hold(TPacket packet) { FHeld.push_back(std::move(packet)); }
    std::size_t held() const { return FHeld.size(); }
    const AVPacket& last_held() const { return *FHeld.back().get(); }
    // The stream's next `count` packets, read ahead and kept to be handed out (fewer at the
    // read-ahead bounds).
    std::span<const AVPacket* const> Ahead(int stream, std::size_t count, const TSourceRead& read);

    // A packet's times as it was taken (the stream's ticks; AV_NOPTS_VALUE where it had none).
    struct TTakenTimes {
        std::int64_t shown;
        std::int64_t decoded;
    };
    // The times of the stream's last kLongestLeadPictures packets taken before the one being
    // judged, oldest first: the pictures before it a rule weighs it against.
    std::vector<TTakenTimes> Before(int stream) const;

    // The stream's pace, learnt as its packets are placed.
    TStreamPace& pace(int stream) { return FPaces[stream]; }
    const TStreamPace* known_pace(int stream) const;

    TProgrammeClocks& programme_clocks() { return FProgrammeClocks; }

    // Seconds the stream's pictures show after they decode, once its first packet told it.
    std::optional<double> reorder_delay(int stream) const;
    void set_reorder_delay(int stream, double seconds) { FReorderDelays[stream] = seconds; }

    // Where the stream starts, seconds on the file's clock (NaN before it told): the earliest
    // picture shown or sample heard `Started` was given.
    double stream_start(int stream) const;
    // Answers the stream's start with `seconds` taken in.
    double Started(int stream, double seconds);
    // Where the stream's packets start, the samples a decoder drops and the packets an edit
    // list cuts away included: the earliest time `PacketRead` was given one shown at, or
    // decoding at (NaN before it told).
    double packets_shown_from(int stream) const;
    double packets_decoded_from(int stream) const;
    // Takes in a packet that shows at `shown` and decodes at `decoded` (NaN: it tells none).
    void PacketRead(int stream, double shown, double decoded);

    // The stream's packet just placed came flagged: it waits for the stream's next packet. One
    // flagged while another of its stream waits in the same section continues that loss.
    void Flagged(const TFlaggedPacket& packet);
    // The stream's next packet was placed in `section`: the flagged packet waiting before it,
    // once it is known to have lost data, which is every one but where the stream goes on in
    // a new section of the timeline right after it (the joint of two recordings, whose
    // continuity counts start again there).
    std::optional<TFlaggedPacket> FlaggedBefore(int stream, int section);
    // At the file's end: the flagged packets no packet followed, which lost what came after.
    std::vector<TFlaggedPacket> TakeUnfollowed();

private:
    void Taken(const AVPacket& packet);

    std::deque<TPacket> FHeld; // a deque keeps its elements in place while it grows at the back
    // Each stream's packets in FHeld found so far for the packet being judged (Ahead).
    struct TAheadRun {
        std::uint64_t judged = 0; // the packet it was found for
        std::size_t scanned = 0;  // packets of FHeld looked at
        std::vector<const AVPacket*> packets;
    };
    std::vector<TAheadRun> FAhead;
    std::uint64_t FJudged = 0; // packets taken by Next
    struct TTaken {
        std::uint64_t judged; // its count among the packets taken
        TTakenTimes times;
    };
    std::map<int, std::deque<TTaken>> FTaken; // each stream's last packets taken
    std::map<int, TStreamPace> FPaces;
    TProgrammeClocks FProgrammeClocks;
    std::map<int, double> FReorderDelays;
    std::map<int, double> FStreamStarts;
    std::map<int, double> FPacketsShownFrom;
    std::map<int, double> FPacketsDecodedFrom;
    std::map<int, TFlaggedPacket> FFlagged;
};

} // namespace pelvor
