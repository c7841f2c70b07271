#include "dvd/demux/cell_data_span.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "dvd/demux/playback_list.h"
#include "dvd/demux/vob_sectors.h"
#include "dvd/demux/vobu_clock.h"

namespace pelvor {

namespace {

// An IFO's length this close to the data's is its own (whole frames against the PES clock).
constexpr std::int64_t kIfoSlack = 90000 / 4;

// The latest PES time of a VOBU's pictures.
std::optional<std::int64_t> LatestVideoPts(TVobSectorSource& sectors, const TVobuEntry& vobu) {
    std::optional<std::int64_t> latest;
    for (std::uint32_t number = vobu.start_sector + 1; number <= vobu.last_sector; ++number) {
        const TAvBufferRefPtr sector = sectors.Read(number);
        if (!sector) break;
        const auto pes = ParseSectorPes({sector->data, std::size_t(kVobSectorSize)});
        if (pes && pes->start_code == kVobVideoStream && pes->pts != AV_NOPTS_VALUE)
            latest = std::max(latest.value_or(pes->pts), pes->pts);
    }
    return latest;
}

// The VOBU's first presentation time, as its video bears it out.
std::optional<std::int64_t> VobuStart(TVobSectorSource& sectors, const TVobuEntry& vobu) {
    return BorneOutStartPtm(vobu.nav.start_presentation_time, vobu.nav.end_presentation_time,
                            FirstVideoPts(sectors, vobu));
}

// The VOBU's end: its NAV pack's when its video agrees and the data holds it whole, else its
// latest picture's end.
std::optional<std::int64_t> VobuEnd(TVobSectorSource& sectors, const TVobuEntry& vobu,
                                    std::int64_t frame) {
    const auto& nav = vobu.nav;
    const auto first = FirstVideoPts(sectors, vobu);
    const bool whole = std::uint64_t{vobu.start_sector} + nav.vobu_end_address <= vobu.last_sector;
    if (whole &&
        NavTimesHold(nav.start_presentation_time, nav.end_presentation_time, first, kVideoReach))
        return nav.end_presentation_time;
    const auto latest = LatestVideoPts(sectors, vobu);
    return latest ? std::optional<std::int64_t>(*latest + frame) : std::nullopt;
}

// A cell's VOBUs as its data holds them: how many there are, the first and the last whose NAV
// packs are readable, and how many lie before the first and after the last.
struct TCellVobus {
    std::size_t count = 0;
    std::size_t before_first = 0;
    std::size_t after_last = 0;
    std::optional<TVobuEntry> first, last;
};

bool ReadOwnNavPack(TVobSectorSource& sectors, const TPlaybackEntry& cell, TVobuEntry& vobu,
                    std::uint32_t sector, std::uint32_t scan_end) {
    vobu.Init(sector);
    return vobu.ReadNavigationPack(sectors, scan_end) && vobu.nav.vob_id == cell.vob_id &&
           vobu.nav.cell_id == cell.cell_id;
}

// By the address map, whose VOBUs are each read once at most, from either end.
TCellVobus MappedVobus(TVobSectorSource& sectors, const TPlaybackEntry& cell) {
    const std::vector<std::uint32_t>& starts = cell.vobu_sectors;
    TCellVobus vobus;
    vobus.count = starts.size();
    TVobuEntry vobu;
    for (std::size_t i = 0; i < starts.size() && !vobus.first; ++i)
        if (ReadOwnNavPack(sectors, cell, vobu, starts[i], starts[i])) {
            vobus.first = vobu;
            vobus.before_first = i;
        }
    for (std::size_t i = starts.size(); vobus.first && !vobus.last && i-- > vobus.before_first;)
        if (ReadOwnNavPack(sectors, cell, vobu, starts[i], starts[i])) {
            vobus.last = vobu;
            vobus.after_last = starts.size() - 1 - i;
        }
    return vobus;
}

// Without an address map: NAV pack after NAV pack (another angle's stepped over), each sector
// read once at most.
TCellVobus WalkedVobus(TVobSectorSource& sectors, const TPlaybackEntry& cell) {
    TCellVobus vobus;
    TVobuEntry vobu;
    for (std::uint32_t sector = cell.first_sector; sector <= cell.last_sector;
         sector = vobu.last_sector + 1) {
        if (ReadOwnNavPack(sectors, cell, vobu, sector, cell.last_sector)) {
            ++vobus.count;
            if (!vobus.first) vobus.first = vobu;
            vobus.last = vobu;
        } else if (!vobu.valid()) {
            break;
        }
    }
    return vobus;
}

// The pictures the cell's video holds: its picture start codes, found across packets too.
std::int64_t CountPictures(TVobSectorSource& sectors, const TPlaybackEntry& cell) {
    std::int64_t pictures = 0;
    std::uint32_t last_bytes = 0xFFFFFFFF;
    for (std::uint32_t number = cell.first_sector; number <= cell.last_sector; ++number) {
        const TAvBufferRefPtr sector = sectors.Read(number);
        if (!sector) break;
        const auto pes = ParseSectorPes({sector->data, std::size_t(kVobSectorSize)});
        if (!pes || pes->start_code != kVobVideoStream) continue;
        for (std::size_t at = 0; at < pes->payload_size; ++at) {
            last_bytes = (last_bytes << 8) | sector->data[pes->payload_offset + at];
            pictures += last_bytes == 0x00000100;
        }
    }
    return pictures;
}

// A cell whose times cannot tell its span: its pictures do, each lasting a field (one of a
// pair of field pictures) to three (a repeated first field).
TCellDataSpan PictureSpan(TVobSectorSource& sectors, const TPlaybackEntry& cell,
                          std::int64_t frame) {
    const std::int64_t pictures = CountPictures(sectors, cell);
    return TCellDataSpan{pictures * frame / 2, pictures * frame * 3 / 2};
}

// Where the cell's first NAV packs are lost, the video before the first one read: its
// earliest time starts the data when it lies after where the first NAV pack read puts the
// cell's start (a muxer may make a cell's first VOBU far longer than a VOBU's longest); it
// lacks nothing more when it lies there.
void ReachBackBeforeFirstNavPack(TVobSectorSource& sectors, const TPlaybackEntry& cell,
                                 std::int64_t frame, TCellVobus& vobus,
                                 std::optional<std::int64_t>& start) {
    if (vobus.before_first == 0 || !start || vobus.first->start_sector <= cell.first_sector) return;
    const auto earliest =
        EarliestVideoPtsBetween(sectors, cell.first_sector, vobus.first->start_sector - 1);
    const std::int64_t elapsed = std::int64_t{vobus.first->nav.cell_elapsed_time} * frame;
    if (!earliest || *earliest >= *start || *start - *earliest > elapsed + kIfoSlack) return;
    if (*start - *earliest >= elapsed - kIfoSlack) vobus.before_first = 0;
    start = earliest;
}

} // namespace

TCellDataSpan MeasureCellData(TVobSectorSource& sectors, const TPlaybackEntry& cell,
                              std::int64_t frame) {
    TCellVobus vobus =
        cell.vobu_sectors.empty() ? WalkedVobus(sectors, cell) : MappedVobus(sectors, cell);
    // What the data cannot tell it lacks: at most a VOBU's longest a VOBU.
    TCellDataSpan span{0, std::int64_t(std::max<std::size_t>(vobus.count, 1)) * kVobuLongest};
    if (!vobus.first || !vobus.last) return span;
    auto start = VobuStart(sectors, *vobus.first);
    ReachBackBeforeFirstNavPack(sectors, cell, frame, vobus, start);
    const auto end = VobuEnd(sectors, *vobus.last, frame);
    // Times that run backwards, or further than the cell's VOBUs can last, are on no one clock.
    if (!start || !end || *end <= *start || *end - *start > span.most)
        return PictureSpan(sectors, cell, frame);
    span.covered = *end - *start;
    const auto lacking = std::int64_t(vobus.before_first + vobus.after_last);
    span.most = std::min(span.most, span.covered + lacking * kVobuLongest);
    return span;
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
