// Decoding times for the pictures of a container that stores presentation times alone
// (Matroska). FFmpeg's reader guesses them from the presentation times and the reorder
// delay its decoder told while the file was probed; a slide show with sound is probed
// before a picture decodes, so its first pictures get their presentation times as decoding
// times, later than those of the pictures after them, and no muxer takes them.
//
// Here each video stream's decoding times come from its presentation times alone: the
// stream's reorder delay (d pictures) is read from the order of its first pictures, and the
// n-th packet in decoding order decodes at the (n - d)-th smallest presentation time, the
// first d packets a picture apart before the first picture shown. A source may reorder more
// deeply later on (a clip without B pictures joined to one with them): the stream's next
// pictures are read ahead all along, and where one of them would show before the time due
// next, the delay deepens by a picture (one more time waits), so that no picture decodes
// after it shows; a decoding time is never given back. A presentation time far from both
// its neighbours' is damage and counts for none; so are the times of a run of pictures (a
// Matroska cluster whose own time was damaged) that lie far from the pictures before them
// while the pictures read ahead after them come back: the run is moved back to follow the
// pictures before it, its own order kept.
// Sources that store decoding times (MP4, transport and program streams) keep theirs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <span>
#include <utility>
#include <vector>

#include "media/av_records.h"
#include "media/codec_registry.h"
#include "media/input/backward_run.h"
#include "media/input/damage_lines.h"
#include "media/input/displaced_sound_run.h"
#include "media/input/shallow_backward_run.h"

namespace pelvor {

class TDemuxSource;

// One video stream's decoding times.
class TPresentationOrderClock {
public:
    // `probed_delay`: the reorder delay in pictures FFmpeg's probe found, the least taken;
    // `picture_ticks`: a picture's length from the stream's average rate, where the first
    // packet tells none; `longest_lead`: the farthest a picture shows after it decodes.
    TPresentationOrderClock(int probed_delay, std::int64_t picture_ticks, std::int64_t longest_lead,
                            bool judges_jumps = true);

    // Reads the delay and the first picture shown from the stream's next packets in
    // decoding order (as many as were read ahead): at the start and after a seek.
    void Start(const std::vector<const AVPacket*>& ahead);
    void Stop() { FStarted = false; }
    bool started() const { return FStarted; }
    // Gives the next packet in decoding order its decoding time; `ahead`: the presentation
    // times of the stream's pictures after it, in decoding order, as many as were read
    // ahead. A packet without a presentation time decodes right after the one before and
    // counts for none: false then.
    bool Take(AVPacket& packet, const std::vector<std::int64_t>& ahead);
    // A run of pictures moved since last asked: its first presentation time as read, and
    // how far it was moved back (ticks).
    struct TMovedRun {
        std::int64_t claimed;
        std::int64_t moved;
    };
    std::optional<TMovedRun> TakeMovedRun() { return std::exchange(FMovedRun, std::nullopt); }

private:
    // Whether `shown` lies far from both the picture before and the one after, which lie
    // near each other, and its jump contradicts the order of the pictures on its side
    // (`earlier`: decoded before it, `later`: after it).
    bool LoneJump(std::optional<std::int64_t> before, std::int64_t shown,
                  std::optional<std::int64_t> after, std::span<const std::int64_t> earlier,
                  std::span<const std::int64_t> later) const;
    // The latest decoding time the packet may take so that it and every picture read ahead
    // decode, a tick apart at least, before they show.
    std::int64_t LatestDecoding(std::int64_t shown, const std::vector<std::int64_t>& ahead) const;
    // The decoding time of a picture whose own time is lost, after the last one given;
    // `after`: the next picture's presentation time, where one was read ahead.
    std::int64_t AmongNeighbours(std::optional<std::int64_t> after) const;
    // Moves the packet's presentation time back when it belongs to a displaced run.
    void PlaceDisplacedRun(AVPacket& packet, const std::vector<std::int64_t>& ahead);

    int FDelay;
    bool FStarted = false;
    std::int64_t FFirstShown = 0;
    std::int64_t FPictureTicks = 1;
    std::int64_t FLongestLead;
    bool FJudgesJumps; // a far time (LoneJump) or run of them (PlaceDisplacedRun) is damage
    int FHolding = 0;  // packets still to take before a presentation time is given out
    std::optional<std::int64_t> FLastGiven;
    std::optional<std::int64_t> FLastShown;   // the last presentation time taken
    std::optional<std::int64_t> FLatestShown; // the latest presentation time taken
    std::vector<std::int64_t> FRecentShown;   // the last presentation times taken, in order
    std::int64_t FRunShift = 0; // subtracted from the times of the displaced run being read
    std::optional<TMovedRun> FMovedRun;

    // Presentation times taken and not yet given out as a decoding time, earliest on top.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> FShownLater;
};

// The damage TPresentationTimedSource mends, each on unless a test leaves it out to show the
// file that needs it.
struct TPresentationTimedRules {
    bool lone_jump = true; // the clock's far time or run of them
    bool backward_run = true;
    bool shallow_backward_run = true;
    bool displaced_sound_run = true;
};

// A demux source's packets with the decoding times of TPresentationOrderClock, for the
// video streams of a container that stores presentation times alone, and the sound of its
// damaged clusters placed as their pictures are (TDisplacedSoundRun); any other packet passes
// as read. Each such video stream's next pictures are read ahead (held here, and handed out
// in the order read); its clock starts with its first packet. A sound block off the end of
// the sound before it holds the blocks after it up to where their run ends.
class TPresentationTimedSource {
public:
    // `lines` says the damaged times mended here, as the input file says its own.
    void Open(const AVFormatContext& context, TInputFormatRef format, TDamageLines& lines,
              TPresentationTimedRules rules = {});
    // After a seek: the held packets are dropped and each clock starts again.
    void Restart();
    // As TDemuxSource::ReadPacket.
    int Read(TDemuxSource& source, TPacket& packet);
    // Whether the stream's decoding times are the clock's rather than the source's.
    bool clocked(int index) const { return FClocks.contains(index); }
    // Held packets looked at to find where displaced sound runs end, since the opening: each
    // is looked at about once, however many blocks step off.
    std::int64_t sound_run_visits() const { return FSoundRunVisits; }

private:
    TDamageLines* Flines = nullptr;
    // Reads the source's next packet into the held ones; FFmpeg's error at the end.
    int Hold(TDemuxSource& source);
    void StartClock(int index, TPresentationOrderClock& clock);
    void ForgetLostTime(TDemuxSource& source, AVPacket& packet);
    // Places back the held pictures of a run set on that the first held picture starts
    // (`shallow_backward_run.h`), reading on up to where the run ends, within the bounds.
    void PlaceSetOnRun(TDemuxSource& source, int index);
    // Moves the held pictures of a displaced run that lie after one read below them.
    void WidenHeldRun(int index, const TBackwardRunPlacer::TWidened& run);
    void SayMovedRun(TDemuxSource& source, int index, std::int64_t claimed, std::int64_t moved);
    // Reads on until the held packets hold the stream's next pictures to order behind the
    // first, or the bounds or the end come first.
    void ReadAhead(TDemuxSource& source, int index);
    // Reads on until the held packets hold the end of the sound run the first starts (it steps
    // off the sound before it), or the bounds or the end come first.
    void ReadSoundRunAhead(TDemuxSource& source, int index, const TDisplacedSoundRun& placer);
    bool MayHoldMore() const;
    // The stream's held sound blocks after the first held one up to the block that ends the
    // run `packet` starts (none without a block): all the placer looks at.
    std::vector<TDisplacedSoundRun::TBlock> SoundRunAhead(int index, const AVPacket& packet,
                                                          const TDisplacedSoundRun& placer);
    void SaySoundRun(TDemuxSource& source, int index, const TDisplacedSoundRun::TMoved& run);
    // The presentation times of the stream's held pictures after the first held packet.
    std::vector<std::int64_t> ShownAhead(int index) const;

    std::map<int, TPresentationOrderClock> FClocks;
    std::map<int, TBackwardRunPlacer> FBackwardRuns;               // by clocked stream
    std::map<int, TShallowBackwardRunPlacer> FShallowBackwardRuns; // by clocked stream
    std::map<int, TDisplacedSoundRun> FSoundRuns;                  // by sound stream
    std::deque<TPacket> FHeld;
    std::int64_t FSoundRunVisits = 0;
    std::map<int, std::size_t> FHeldPictures; // by stream
    std::int64_t FHeldBytes = 0;
    bool FEnded = false; // the source gave its last packet
};

} // namespace pelvor
