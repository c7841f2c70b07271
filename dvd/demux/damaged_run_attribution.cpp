/*
 * Shares out the sectors of a damaged run among a title's streams, using one entry a stream, kept
 * in the order the streams were added; that index is the stream number the calls take. Note feeds
 * the ledgers as packets are read, while EnterVob and EnterVobu keep the VOB and the picture
 * sectors up to date. Attribute settles sound first, then sub-pictures, and leaves the remaining
 * sectors to the pictures. Losses stay as marks on the entries until TakeLosses collects them.
 */
#include "dvd/demux/damaged_run_attribution.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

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
    FStreams.emplace_back();
}

void TDamagedRunAttribution::AddSoundStream(bool private_stream) {
    FStreams.emplace_back().sound.emplace(private_stream);
}

// The new entry already counts in size() when the arguments are evaluated, so size() - 1 is the
// index of this very stream.
void TDamagedRunAttribution::AddSubPictureStream(unsigned number) {
    FStreams.emplace_back().sub_picture.emplace(FStreams.size() - 1, number);
}

bool TDamagedRunAttribution::IsNoted(std::size_t stream) const {
    return stream < FStreams.size() && (FStreams[stream].sound || FStreams[stream].sub_picture);
}

bool TDamagedRunAttribution::IsSound(std::size_t stream) const {
    return stream < FStreams.size() && FStreams[stream].sound.has_value();
}

// Indexes out of range and streams without a sub-picture ledger are kept unconditionally. The
// ledger is told only whether the packet has a time, not which.
bool TDamagedRunAttribution::Keeps(std::size_t stream, std::int64_t pts) {
    return stream >= FStreams.size() || !FStreams[stream].sub_picture ||
           FStreams[stream].sub_picture->Keeps(pts != AV_NOPTS_VALUE);
}

void TDamagedRunAttribution::Note(std::size_t stream, std::span<const std::uint8_t> payload,
                                  std::int64_t pts) {
    if (stream >= FStreams.size()) return;
    if (FStreams[stream].sound) FStreams[stream].sound->Note(payload, pts);
    if (FStreams[stream].sub_picture)
        FStreams[stream].sub_picture->Note(
            payload, pts != AV_NOPTS_VALUE ? std::optional<std::int64_t>(pts) : std::nullopt);
}

void TDamagedRunAttribution::EnterVob(std::uint16_t vob_id) {
    if (vob_id == FVobId) return;
    Forget();
    // Set after Forget(), which zeroes the id: in the other order the next call for the same VOB
    // would empty the ledgers again.
    FVobId = vob_id;
}

void TDamagedRunAttribution::EnterVobu(std::uint32_t start, const TNavPackInfo* nav) {
    FPictureSectors.clear();
    // The addresses count from the VOBU's first sector: with start 1000, an end of 12 names sector
    // 1012. Zeros and ends past the VOBU are passed over, and without a NAV pack the list stays
    // empty.
    if (nav)
        for (const std::uint32_t end : nav->reference_end)
            if (end != 0 && end <= nav->vobu_end_address) FPictureSectors.push_back(start + end);
    FDamagedInVobu = false;
    for (TStreamLedger& ledger : FStreams)
        if (ledger.sub_picture) ledger.sub_picture->EnterVobu(start);
}

// The lost marks outlive this, so losses found before a seek are still answered by the next
// TakeLosses().
void TDamagedRunAttribution::Forget() {
    for (TStreamLedger& ledger : FStreams) {
        if (ledger.sound) ledger.sound->Forget();
        if (ledger.sub_picture) ledger.sub_picture->Forget();
    }
    FVobId = 0;
    FPictureSectors.clear();
    FDamagedInVobu = false;
}

// Each sound stream's first frame after the run, and its bytes that come before it.
std::vector<TDamagedRunAttribution::TFrameAhead>
TDamagedRunAttribution::FindNextFrames(const TSectorAheadWalk& walk_after) const {
    std::vector<TFrameAhead> frames(FStreams.size());
    auto sought =
        std::ranges::count_if(FStreams, [](const auto& ledger) { return bool(ledger.sound); });
    walk_after([&](const TSectorAhead& sector) -> bool {
        if (!sector.stream || !IsSound(*sector.stream)) return sought > 0;
        TFrameAhead& frame = frames[*sector.stream];
        if (frame.pts) return sought > 0;
        const TSoundBytes bytes = FStreams[*sector.stream].sound->Measure(sector.payload);
        // Only a frame start in a packet with a time ends the count; a packet lacking either adds
        // all its bytes. 2000 bytes without a frame start, then a timed packet whose frame starts
        // at byte 100, give 2100 ahead.
        if (bytes.first_frame && sector.pts != AV_NOPTS_VALUE) {
            frame.ahead += std::int64_t(*bytes.first_frame);
            frame.pts = sector.pts;
            --sought;
        } else {
            frame.ahead += std::int64_t(bytes.size);
        }
        return sought > 0;
    });
    return frames;
}

// Marks the sound streams that lost bytes; answers the sectors their losses took at least.
double TDamagedRunAttribution::AttributeSound(const TSectorAheadWalk& walk_after) {
    const std::vector<TFrameAhead> frames = FindNextFrames(walk_after);
    double sound_sectors = 0;
    for (std::size_t stream = 0; stream < FStreams.size(); ++stream) {
        if (!FStreams[stream].sound) continue;
        const TFrameAhead& frame = frames[stream];
        const auto missing = frame.pts
                                 ? FStreams[stream].sound->MissingBytes(frame.ahead, *frame.pts)
                                 : std::nullopt;
        // Without a later timed frame, or when the ledger gives no count, the stream is taken as
        // losing but adds no sectors. MissingBytes() has to be asked before Lose(), which makes
        // the ledger forget.
        if (missing && std::abs(*missing) <= kWholeSoundTolerance) continue;
        Lose(stream);
        // Rounded up to whole packs: 5000 missing bytes at 2034 a pack took at least 3 sectors.
        if (missing && *missing > 0) sound_sectors += std::ceil(*missing / kPackPayloadMost);
    }
    return sound_sectors;
}

// Whether the NAV pack names a sector of the run as the end of a reference picture.
bool TDamagedRunAttribution::NamesPicture(const TDamagedRun& run) const {
    return std::ranges::any_of(FPictureSectors, [&](std::uint32_t sector) {
        // Subtracting after the first test cannot wrap round, whereas run.first + run.count could.
        return sector >= run.first && sector - run.first < run.count;
    });
}

std::vector<unsigned> TDamagedRunAttribution::Attribute(const TDamagedRun& run,
                                                        const TSectorAheadWalk& walk_after) {
    if (run.stream_sectors == 0) return {};
    double accounted = AttributeSound(walk_after);
    std::vector<std::optional<std::uint32_t>> held(FStreams.size());
    for (std::size_t stream = 0; stream < FStreams.size(); ++stream)
        if (FStreams[stream].sub_picture) {
            // The flag still speaks of earlier runs in this VOBU; it is raised for this run only
            // once the ledgers have been asked.
            held[stream] = FStreams[stream].sub_picture->SectorsInRun(walk_after, FDamagedInVobu);
            accounted += held[stream].value_or(0);
        }
    FDamagedInVobu = true;
    // The sectors nobody accounts for were the pictures', and a sub-picture stream whose
    // packs did not tell may have lost bytes with them.
    const bool pictures_lost = accounted < run.stream_sectors || NamesPicture(run);
    std::vector<unsigned> units_lost;
    for (std::size_t stream = 0; stream < FStreams.size(); ++stream) {
        if (FStreams[stream].sound) continue;
        if (held[stream].value_or(0) > 0) {
            units_lost.push_back(FStreams[stream].sub_picture->number());
            Lose(stream);
        } else if (pictures_lost && !held[stream]) {
            // Picture streams come here too, since their entry in held is never filled. When 5
            // sectors were hit and sound and sub-pictures account for 5, these streams are spared
            // unless the NAV pack names a picture in the run.
            Lose(stream);
        }
    }
    return units_lost;
}

void TDamagedRunAttribution::Lose(std::size_t stream) {
    TStreamLedger& ledger = FStreams[stream];
    ledger.lost = true;
    if (ledger.sound) ledger.sound->Forget();
    if (ledger.sub_picture) ledger.sub_picture->TakeRun();
}

void TDamagedRunAttribution::LoseEveryStream() {
    for (std::size_t stream = 0; stream < FStreams.size(); ++stream)
        Lose(stream);
}

std::vector<int> TDamagedRunAttribution::TakeLosses() {
    std::vector<int> lost;
    // Reading a mark clears it, so each loss is answered once, in ascending stream order.
    for (std::size_t stream = 0; stream < FStreams.size(); ++stream)
        if (std::exchange(FStreams[stream].lost, false)) lost.push_back(int(stream));
    return lost;
}

} // namespace pelvor
