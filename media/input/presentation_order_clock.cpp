#include "media/input/presentation_order_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

extern "C" {
#include <libavutil/common.h>
}

#include "media/demux_source.h"
#include "media/forgotten_time.h"
#include "media/input/decoder_picture_order.h"

namespace pelvor {
namespace {

// A stream's pictures read ahead to find its delay: enough for the deepest order to show
// once (a picture, then as many held back, then as many B pictures before the next one).
constexpr std::size_t kPicturesToOrder = 2 * kDecoderReorderDepth + 1;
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

// The farthest a picture shows after it decodes, in seconds, at the least: a slide show's
// pictures lead by seconds (the input's rule for damaged presentation times).
constexpr std::int64_t kLongestLeadSeconds = 5;

// How many pictures a stream holds back at most; a deeper order read from the pictures is
// damage.
int ReorderDepth(const std::vector<std::int64_t>& shown) {
    return std::min(int(HeldBackDepth(shown)), kDecoderReorderDepth);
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
        ticks, 1, std::numeric_limits<std::int64_t>::max() / (kDecoderReorderDepth + 1));
}

std::int64_t LongestLead(const AVStream& stream, std::int64_t picture_ticks) {
    const std::int64_t seconds = stream.time_base.num > 0 && stream.time_base.den > 0
                                     ? av_rescale_q(kLongestLeadSeconds, {1, 1}, stream.time_base)
                                     : 0;
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::int64_t ticks = BoundedTicks(picture_ticks);
    const auto pictures = static_cast<std::int64_t>(kPicturesToOrder);
    return std::max(seconds, ticks > most / pictures ? most : ticks * pictures);
}

// How far a container's rounding moves a block's start or length, in ticks: two of its ticks
// (Matroska's milliseconds round both), and two milliseconds at the least.
std::int64_t ContainerRounding(const AVStream& stream) {
    constexpr std::int64_t kLeastTicks = 2;
    constexpr ::AVRational kLeast{2, 1000};
    if (stream.time_base.num <= 0 || stream.time_base.den <= 0) return kLeastTicks;
    return std::max(kLeastTicks, av_rescale_q(1, kLeast, stream.time_base));
}

std::int64_t Distance(std::int64_t a, std::int64_t b) {
    return a > b ? av_sat_sub64(a, b) : av_sat_sub64(b, a);
}

bool Far(std::int64_t a, std::int64_t b, std::int64_t bound) {
    return Distance(a, b) > bound;
}

// A held sound packet as a block; one of no time or length ends any run it meets.
TDisplacedSoundRun::TBlock HeldBlock(const AVPacket& packet) {
    return TDisplacedSoundRun::BlockOf(packet).value_or(
        TDisplacedSoundRun::TBlock{AV_NOPTS_VALUE, 0});
}

} // namespace

TPresentationOrderClock::TPresentationOrderClock(int probed_delay, std::int64_t picture_ticks,
                                                 std::int64_t longest_lead, bool judges_jumps)
    : FDelay(std::clamp(probed_delay, 0, kDecoderReorderDepth)),
      FPictureTicks(BoundedTicks(picture_ticks)),
      FLongestLead(std::max<std::int64_t>(longest_lead, 1)), FJudgesJumps(judges_jumps) {}

bool TPresentationOrderClock::LoneJump(std::optional<std::int64_t> before, std::int64_t shown,
                                       std::optional<std::int64_t> after,
                                       std::span<const std::int64_t> earlier,
                                       std::span<const std::int64_t> later) const {
    if (!FJudgesJumps || !before || !after || !Far(shown, *before, FLongestLead) ||
        !Far(shown, *after, FLongestLead) || Far(*before, *after, FLongestLead))
        return false;
    // A still's picture shows minutes after the B pictures decoded behind it: far in seconds,
    // and in order all the same.
    return shown < *before
               ? ContradictsDecoderOrder(CountShown(earlier, shown, true), earlier.size())
               : ContradictsDecoderOrder(CountShown(later, shown, false), later.size());
}

void TPresentationOrderClock::Start(const std::vector<const AVPacket*>& ahead) {
    std::vector<std::int64_t> timed;
    for (const AVPacket* packet : ahead)
        if (packet->pts != AV_NOPTS_VALUE) timed.push_back(packet->pts);
    // A damaged time tells neither the order nor the first picture shown.
    std::vector<std::int64_t> shown;
    for (std::size_t i = 0; i < timed.size(); ++i) {
        const std::optional<std::int64_t> before =
            shown.empty() ? std::nullopt : std::optional(shown.back());
        const std::optional<std::int64_t> after =
            i + 1 < timed.size() ? std::optional(timed[i + 1]) : std::nullopt;
        if (!LoneJump(before, timed[i], after, shown, std::span(timed).subspan(i + 1)))
            shown.push_back(timed[i]);
    }
    FDelay = std::max(FDelay, ReorderDepth(shown));
    // No picture after the first d + 1 shows before them.
    const std::size_t leading = std::min(shown.size(), std::size_t(FDelay) + 1);
    FFirstShown = shown.empty() ? 0 : shown.front();
    for (std::size_t i = 0; i < leading; ++i)
        FFirstShown = std::min(FFirstShown, shown[i]);
    const auto first_timed = std::find_if(ahead.begin(), ahead.end(), [](const AVPacket* packet) {
        return packet->pts != AV_NOPTS_VALUE;
    });
    if (first_timed != ahead.end() && (*first_timed)->duration > 0)
        FPictureTicks = BoundedTicks((*first_timed)->duration);
    // A length one damaged byte set (the track's default duration) that spans several steps
    // between the pictures shown gives way to the smallest step; rounded times keep theirs.
    if (const std::int64_t step = SmallestStep(shown); FPictureTicks / 2 > step)
        FPictureTicks = step;
    FShownLater = {};
    FRecentShown.clear();
    FHolding = FDelay;
    FLastGiven.reset();
    FLastShown.reset();
    FLatestShown.reset();
    FRunShift = 0;
    FMovedRun.reset();
    FStarted = true;
}

std::int64_t TPresentationOrderClock::LatestDecoding(std::int64_t shown,
                                                     const std::vector<std::int64_t>& ahead) const {
    std::int64_t latest = shown;
    std::optional<std::int64_t> before = FLastShown;
    std::vector<std::int64_t> earlier = FRecentShown;
    for (std::size_t k = 0; k < ahead.size(); ++k) {
        const std::optional<std::int64_t> after =
            k + 1 < ahead.size() ? std::optional(ahead[k + 1]) : std::nullopt;
        if (LoneJump(before, ahead[k], after, earlier, std::span(ahead).subspan(k + 1))) continue;
        latest = std::min(latest, av_sat_sub64(ahead[k], std::int64_t(k) + 1));
        before = ahead[k];
        earlier.push_back(ahead[k]);
    }
    return latest;
}

// A run's first picture lies far from the latest shown, and so does the picture after it (a
// lone one is LoneJump's); a picture read ahead that lies nearer the line than the run, no
// farther from it than the pictures between allow, ends the run, when the pictures read
// after it stay behind the run too (where one goes on from the run, the run's pictures were
// held back by the decoder: a still). The run then follows the latest picture shown, its
// pictures as far apart as they were.
void TPresentationOrderClock::PlaceDisplacedRun(AVPacket& packet,
                                                const std::vector<std::int64_t>& ahead) {
    if (!FJudgesJumps || !FLatestShown) return;
    const std::int64_t latest = *FLatestShown;
    if (FRunShift != 0) {
        if (Far(packet.pts, latest, FLongestLead))
            packet.pts = av_sat_sub64(packet.pts, FRunShift);
        else
            FRunShift = 0;
        return;
    }
    if (!Far(packet.pts, latest, FLongestLead) || ahead.empty() ||
        !Far(ahead.front(), latest, FLongestLead))
        return;
    std::int64_t earliest = packet.pts;
    std::int64_t allowed = av_sat_add64(FLongestLead, FPictureTicks);
    for (std::size_t k = 0; k < ahead.size(); ++k) {
        const std::int64_t after = ahead[k];
        allowed = av_sat_add64(allowed, FPictureTicks);
        if (!Far(after, latest, allowed) && Distance(after, latest) < Distance(after, packet.pts)) {
            const std::span<const std::int64_t> rest = std::span(ahead).subspan(k + 1);
            if (std::any_of(rest.begin(), rest.end(),
                            [&](std::int64_t t) { return t >= earliest; }))
                return;
            FRunShift = av_sat_sub64(earliest, av_sat_add64(latest, FPictureTicks));
            FMovedRun = TMovedRun{packet.pts, FRunShift};
            packet.pts = av_sat_sub64(packet.pts, FRunShift);
            return;
        }
        earliest = std::min(earliest, after);
    }
}

// A picture's length after the one before, or halfway to the next decoding time due when
// that comes sooner: a picture placed right after the one before would show at its time, and
// a steady-rate output would keep only one of the two.
std::int64_t TPresentationOrderClock::AmongNeighbours(std::optional<std::int64_t> after) const {
    const std::int64_t last = *FLastGiven;
    std::int64_t next = after.value_or(std::numeric_limits<std::int64_t>::max());
    if (!FShownLater.empty()) next = std::min(next, FShownLater.top());
    const std::int64_t halfway = next > last ? last + av_sat_sub64(next, last) / 2 : last;
    return std::min(av_sat_add64(last, FPictureTicks), halfway);
}

bool TPresentationOrderClock::Take(AVPacket& packet, const std::vector<std::int64_t>& ahead) {
    const bool untimed = packet.pts == AV_NOPTS_VALUE;
    if (!untimed) PlaceDisplacedRun(packet, ahead);
    const std::optional<std::int64_t> after =
        ahead.empty() ? std::nullopt : std::optional(ahead.front());
    std::int64_t decoded;
    if (untimed || LoneJump(FLastShown, packet.pts, after, FRecentShown, ahead)) {
        // A lost or damaged time is neither waited for nor given out: the picture decodes
        // among its neighbours, and is placed by that time.
        decoded = FLastGiven ? AmongNeighbours(after) : av_sat_sub64(FFirstShown, FPictureTicks);
    } else {
        FShownLater.push(packet.pts);
        FLastShown = packet.pts;
        FRecentShown.push_back(packet.pts);
        if (FRecentShown.size() > kPicturesToOrder) FRecentShown.erase(FRecentShown.begin());
        FLatestShown = std::max(FLatestShown.value_or(packet.pts), packet.pts);
        const std::int64_t latest = LatestDecoding(packet.pts, ahead);
        if (FHolding > 0) {
            decoded = av_sat_sub64(FFirstShown, FHolding * FPictureTicks);
            --FHolding;
        } else if (FShownLater.top() > latest && FShownLater.size() <= kDecoderReorderDepth) {
            // A picture read ahead shows before the earliest time waiting: the source
            // reorders more deeply from here on, and one more time waits.
            decoded = latest;
        } else {
            // The earliest time waiting, this picture's own among them: never after it.
            decoded = FShownLater.top();
            FShownLater.pop();
        }
        decoded = std::min(decoded, latest);
    }
    if (FLastGiven) decoded = std::max(decoded, av_sat_add64(*FLastGiven, 1));
    FLastGiven = decoded;
    packet.dts = decoded;
    return !untimed;
}

void TPresentationTimedSource::Open(const AVFormatContext& context, TInputFormatRef format,
                                    TDamageLines& lines, TPresentationTimedRules rules) {
    Flines = &lines;
    FClocks.clear();
    FBackwardRuns.clear();
    FShallowBackwardRuns.clear();
    FSoundRuns.clear();
    Restart();
    if (!StoresPresentationTimesAlone(format)) return;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && rules.displaced_sound_run)
            FSoundRuns.try_emplace(int(i), ContainerRounding(stream));
        // A cover picture is one packet that is never followed.
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            (stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        const std::int64_t ticks = PictureTicks(stream);
        FClocks.try_emplace(int(i), stream.codecpar->video_delay, ticks, LongestLead(stream, ticks),
                            rules.lone_jump);
        if (rules.backward_run) FBackwardRuns.try_emplace(int(i), ticks);
        if (rules.shallow_backward_run)
            FShallowBackwardRuns.try_emplace(int(i), ticks, ContainerRounding(stream));
    }
}

void TPresentationTimedSource::Restart() {
    FHeld.clear();
    FHeldPictures.clear();
    FHeldBytes = 0;
    FEnded = false;
    for (auto& [index, clock] : FClocks)
        clock.Stop();
    for (auto& [index, placer] : FBackwardRuns)
        placer.Restart();
    for (auto& [index, placer] : FShallowBackwardRuns)
        placer.Restart();
    for (auto& [index, placer] : FSoundRuns)
        placer.Restart();
}

int TPresentationTimedSource::Hold(TDemuxSource& source) {
    TPacket packet;
    const int result = source.ReadPacket(packet);
    if (result < 0) {
        FEnded = true;
        return result;
    }
    FHeldBytes += packet->size;
    if (const auto placer = FBackwardRuns.find(packet->stream_index);
        placer != FBackwardRuns.end()) {
        const auto placed =
            placer->second.Place(*packet.get(), FHeldPictures[packet->stream_index]++);
        if (placed.started)
            SayMovedRun(source, packet->stream_index, placed.started->claimed,
                        placed.started->moved);
        if (placed.widened) WidenHeldRun(packet->stream_index, *placed.widened);
    }
    FHeld.push_back(std::move(packet));
    return 0;
}

int TPresentationTimedSource::Read(TDemuxSource& source, TPacket& packet) {
    if (FClocks.empty() && FSoundRuns.empty()) return source.ReadPacket(packet);
    if (FHeld.empty()) {
        const int result = Hold(source);
        if (result < 0) return result;
    }
    const int index = FHeld.front()->stream_index;
    const auto found = FClocks.find(index);
    if (found != FClocks.end()) {
        ReadAhead(source, index);
        if (!found->second.started()) StartClock(index, found->second);
        --FHeldPictures[index];
        PlaceSetOnRun(source, index);
    }
    const auto sound = FSoundRuns.find(index);
    const bool sound_steps_off =
        sound != FSoundRuns.end() && sound->second.StepsOff(*FHeld.front().get());
    if (sound_steps_off) ReadSoundRunAhead(source, index, sound->second);
    packet = std::move(FHeld.front());
    FHeld.pop_front();
    FHeldBytes -= packet->size;
    if (sound != FSoundRuns.end()) {
        const auto ahead = sound_steps_off ? SoundRunAhead(index, *packet.get(), sound->second)
                                           : std::vector<TDisplacedSoundRun::TBlock>{};
        if (const auto run = sound->second.Place(*packet.get(), ahead))
            SaySoundRun(source, index, *run);
    }
    if (found == FClocks.end()) return 0;
    const std::vector<std::int64_t> ahead = ShownAhead(index);
    const auto shallow = FShallowBackwardRuns.find(index);
    if (shallow != FShallowBackwardRuns.end()) {
        if (const auto run = shallow->second.Place(*packet.get(), ahead))
            SayMovedRun(source, index, run->claimed, run->moved);
    }
    if (!found->second.Take(*packet.get(), ahead)) ForgetLostTime(source, *packet.get());
    if (const auto run = found->second.TakeMovedRun())
        SayMovedRun(source, index, run->claimed, -run->moved);
    return 0;
}

void TPresentationTimedSource::PlaceSetOnRun(TDemuxSource& source, int index) {
    const auto found = FShallowBackwardRuns.find(index);
    if (found == FShallowBackwardRuns.end()) return;
    TShallowBackwardRunPlacer& placer = found->second;
    // The run's first picture shown is among as many as a decoder holds back.
    std::vector<std::int64_t> ahead;
    for (auto held = std::next(FHeld.begin());
         held != FHeld.end() && ahead.size() < std::size_t(kDecoderReorderDepth); ++held)
        if ((*held)->stream_index == index && (*held)->pts != AV_NOPTS_VALUE)
            ahead.push_back((*held)->pts);
    std::optional<TShallowBackwardRunPlacer::TSetOnWalk> walk =
        placer.SetOnWalk(*FHeld.front().get(), ahead);
    if (!walk) return;
    // Each picture is looked at once, held or as it is read.
    for (std::size_t next = 1; !walk->Ended(); ++next) {
        if (next == FHeld.size() && !(MayHoldMore() && Hold(source) == 0)) break;
        const AVPacket& held = *FHeld[next].get();
        if (held.stream_index == index && held.pts != AV_NOPTS_VALUE) walk->Take(held.pts);
    }
    placer.Walked(*walk);
    const std::optional<std::size_t> run = walk->RunPictures();
    if (!run) return;
    SayMovedRun(source, index, FHeld.front()->pts, -walk->shift());
    std::size_t left = *run;
    for (auto held = FHeld.begin(); held != FHeld.end() && left > 0; ++held)
        if ((*held)->stream_index == index && (*held)->pts != AV_NOPTS_VALUE) {
            (*held)->pts = av_sat_sub64((*held)->pts, walk->shift());
            --left;
        }
}

void TPresentationTimedSource::WidenHeldRun(int index, const TBackwardRunPlacer::TWidened& run) {
    for (TPacket& held : FHeld)
        if (held->stream_index == index && held->pts != AV_NOPTS_VALUE && held->pts >= run.from)
            held->pts = av_sat_add64(held->pts, run.ticks);
}

// `moved`: ticks added to the run's times (back: fewer than none).
void TPresentationTimedSource::SayMovedRun(TDemuxSource& source, int index, std::int64_t claimed,
                                           std::int64_t moved) {
    const double time_base = av_q2d(source.context()->streams[index]->time_base);
    Flines->Say(index, "runs of pictures placed after the ones before",
                "Damaged time in stream %d: pictures from %.3f s on claim to show %.3f s %s the "
                "ones before; they are placed after them",
                index, double(claimed) * time_base, std::abs(double(moved) * time_base),
                moved < 0 ? "after" : "before");
}

// FFmpeg's Matroska reader gives a block whose time lies before the file's start no time:
// the picture is shown as it decodes, as one whose time the input forgot as damage, and a
// copy does not take its stream for one that tells no times.
void TPresentationTimedSource::ForgetLostTime(TDemuxSource& source, AVPacket& packet) {
    const AVStream& stream = *source.context()->streams[packet.stream_index];
    Flines->Say(
        packet.stream_index, "pictures placed by their decoding time",
        "Damaged time in stream %d: the picture decoded at %.3f s tells no time to show at; "
        "it is placed by its decoding time",
        packet.stream_index, double(packet.dts) * av_q2d(stream.time_base));
    MarkTimeForgotten(packet);
}

bool TPresentationTimedSource::MayHoldMore() const {
    return !FEnded && FHeld.size() < kMostPacketsHeld && FHeldBytes < kMostBytesHeld;
}

void TPresentationTimedSource::ReadAhead(TDemuxSource& source, int index) {
    while (FHeldPictures[index] <= kPicturesToOrder && MayHoldMore())
        Hold(source);
}

void TPresentationTimedSource::ReadSoundRunAhead(TDemuxSource& source, int index,
                                                 const TDisplacedSoundRun& placer) {
    const std::optional<TDisplacedSoundRun::TBlock> first =
        TDisplacedSoundRun::BlockOf(*FHeld.front().get());
    if (!first) return;
    // Each packet is looked at once, held or as it is read.
    TDisplacedSoundRun::TRunWalk walk(placer, *first);
    for (std::size_t next = 1; !walk.Ended(); ++next) {
        if (next == FHeld.size() && !(MayHoldMore() && Hold(source) == 0)) return;
        ++FSoundRunVisits;
        if (FHeld[next]->stream_index == index) walk.Take(HeldBlock(*FHeld[next].get()));
    }
}

std::vector<TDisplacedSoundRun::TBlock>
TPresentationTimedSource::SoundRunAhead(int index, const AVPacket& packet,
                                        const TDisplacedSoundRun& placer) {
    std::vector<TDisplacedSoundRun::TBlock> blocks;
    const std::optional<TDisplacedSoundRun::TBlock> first = TDisplacedSoundRun::BlockOf(packet);
    if (!first) return blocks;
    TDisplacedSoundRun::TRunWalk walk(placer, *first);
    for (auto held = FHeld.begin(); held != FHeld.end() && !walk.Ended(); ++held) {
        ++FSoundRunVisits;
        if ((*held)->stream_index != index) continue;
        blocks.push_back(HeldBlock(*held->get()));
        walk.Take(blocks.back());
    }
    return blocks;
}

void TPresentationTimedSource::SaySoundRun(TDemuxSource& source, int index,
                                           const TDisplacedSoundRun::TMoved& run) {
    const double time_base = av_q2d(source.context()->streams[index]->time_base);
    Flines->Say(index, "runs of sound placed right after the sound before",
                "Damaged time in stream %d: sound from %.3f s on claims to start %.3f s %s the "
                "sound before it ends; it is placed right after it",
                index, double(run.claimed) * time_base, std::abs(double(run.moved) * time_base),
                run.moved > 0 ? "before" : "after");
}

void TPresentationTimedSource::StartClock(int index, TPresentationOrderClock& clock) {
    std::vector<const AVPacket*> ahead;
    for (const TPacket& held : FHeld)
        if (held->stream_index == index && ahead.size() < kPicturesToOrder)
            ahead.push_back(held.get());
    clock.Start(ahead);
}

std::vector<std::int64_t> TPresentationTimedSource::ShownAhead(int index) const {
    std::vector<std::int64_t> shown;
    for (const TPacket& held : FHeld)
        if (held->stream_index == index && held->pts != AV_NOPTS_VALUE) shown.push_back(held->pts);
    return shown;
}

} // namespace pelvor
