#include "dvd/demux/cell_data_span.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "dvd/demux/playback_list.h"
#include "dvd/demux/vob_sectors.h"
#include "dvd/demux/vobu_clock.h"

namespace pelvor {

namespace {

// A VOBU lasts at most a second.
constexpr std::int64_t kLongestVobu = 90000;
// An IFO's length this close to the data's is its own (whole frames against the PES clock).
constexpr std::int64_t kIfoSlack = 90000 / 4;

// The PES times of a VOBU's video: the first, and (when `whole`) the latest shown.
struct TVobuVideoTimes {
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> latest;
};

TVobuVideoTimes ReadVobuVideo(TVobSectorSource& sectors, const TVobuEntry& vobu, bool whole) {
    TVobuVideoTimes times;
    for (std::uint32_t number = vobu.cur_sector; number <= vobu.last_sector; ++number) {
        const TAvBufferRefPtr sector = sectors.Read(number);
        if (!sector) break;
        const auto pes = ParseSectorPes({sector->data, std::size_t(kVobSectorSize)});
        if (!pes || pes->start_code != kVobVideoStream || pes->pts == AV_NOPTS_VALUE) continue;
        if (!times.first) times.first = pes->pts;
        times.latest = std::max(times.latest.value_or(pes->pts), pes->pts);
        if (!whole) break;
    }
    return times;
}

// The VOBU's first presentation time: its NAV pack's when its video agrees, else its video's.
std::optional<std::int64_t> VobuStart(TVobSectorSource& sectors, const TVobuEntry& vobu) {
    const auto video = ReadVobuVideo(sectors, vobu, false);
    const auto& nav = vobu.nav;
    if (NavTimesHold(nav.start_presentation_time, nav.end_presentation_time, video.first))
        return nav.start_presentation_time;
    return video.first;
}

// The VOBU's end: its NAV pack's when its video agrees, else its latest picture's end.
std::optional<std::int64_t> VobuEnd(TVobSectorSource& sectors, const TVobuEntry& vobu,
                                    std::int64_t frame) {
    const auto& nav = vobu.nav;
    const auto first = ReadVobuVideo(sectors, vobu, false).first;
    if (NavTimesHold(nav.start_presentation_time, nav.end_presentation_time, first))
        return nav.end_presentation_time;
    const auto latest = ReadVobuVideo(sectors, vobu, true).latest;
    return latest ? std::optional<std::int64_t>(*latest + frame) : std::nullopt;
}

// The cell's last VOBU whose NAV pack is readable, and how many VOBUs follow it.
std::optional<std::pair<TVobuEntry, std::size_t>> LastReadableVobu(TVobSectorSource& sectors,
                                                                   const TPlaybackEntry& cell) {
    for (std::size_t i = cell.vobu_sectors.size(); i-- > 0;) {
        TVobuEntry vobu;
        vobu.Init(cell.vobu_sectors[i]);
        if (vobu.ReadNavigationPack(sectors, cell.vobu_sectors[i]) &&
            vobu.nav.vob_id == cell.vob_id && vobu.nav.cell_id == cell.cell_id)
            return std::pair{vobu, cell.vobu_sectors.size() - 1 - i};
    }
    return std::nullopt;
}

} // namespace

std::optional<TCellDataSpan> MeasureCellData(TVobSectorSource& sectors, const TPlaybackEntry& cell,
                                             std::int64_t frame) {
    TVobuEntry first;
    first.Init(cell.first_sector);
    if (!first.ReadNavigationPack(sectors, cell.last_sector)) return std::nullopt;
    const auto last = LastReadableVobu(sectors, cell);
    if (!last) return std::nullopt;
    const auto start = VobuStart(sectors, first);
    const auto end = VobuEnd(sectors, last->first, frame);
    // Times that run backwards, or further than the cell's VOBUs can last, are on no one clock.
    const std::int64_t vobus = std::int64_t(std::max<std::size_t>(cell.vobu_sectors.size(), 1));
    if (!start || !end || *end <= *start || *end - *start > vobus * kLongestVobu)
        return std::nullopt;
    // VOBUs before the first readable NAV pack and after the last lack at most a second each.
    const auto lacking = std::ranges::count_if(
        cell.vobu_sectors, [&](std::uint32_t sector) { return sector < first.start_sector; });
    const std::int64_t covered = *end - *start;
    return TCellDataSpan{covered, covered + (std::int64_t(lacking) + std::int64_t(last->second)) *
                                                kLongestVobu};
}

std::uint32_t BorneOutCellTime(std::uint32_t ifo_frames, const TCellDataSpan& span,
                               std::int64_t frame) {
    const std::int64_t ifo = std::int64_t{ifo_frames} * frame;
    const std::int64_t borne = std::clamp(ifo, span.covered, span.most);
    if (std::abs(ifo - borne) <= kIfoSlack) return ifo_frames;
    const std::int64_t frames = (borne + frame / 2) / frame;
    return std::uint32_t(std::min<std::int64_t>(frames, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace pelvor
