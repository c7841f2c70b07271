#include "dvd/analysis/title_timeline.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "dvd/demux/cell_data_span.h"
#include "dvd/demux/dvd_demux_files.h"
#include "dvd/demux/playback_list.h"
#include "dvd/demux/vob_sectors.h"
#include "dvd/ifo/ifo.h"
#include "dvd/ifo/image_video_ts_folder.h"
#include "dvd/ifo/information_file_reading.h"
#include "dvd/ifo/source_dvd_controller.h"
#include "dvd/ifo/source_dvd_title.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "storage/file_system_wrappers.h"

namespace pelvor {

namespace {

using TSectors = std::pair<std::uint32_t, std::uint32_t>;

// Cells the titles of a set share (angles, versions, chapters as titles) are measured once:
// by their sectors, VOB and cell id, and frame length.
using TSpanKey =
    std::tuple<std::uint32_t, std::uint32_t, std::uint16_t, std::uint8_t, std::int64_t>;
using TMeasuredSpans = std::map<TSpanKey, TCellDataSpan>;

std::int64_t FrameTicks(const TVscDvdVtst& title) {
    return title.Fps == 25 ? 3600 : 3003;
}

double Seconds(std::int64_t frames, const TVscDvdVtst& title) {
    return double(frames * FrameTicks(title)) / 90000;
}

std::uint32_t ClampedFrames(std::int64_t frames) {
    return std::uint32_t(
        std::clamp<std::int64_t>(frames, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The cell address table's sectors of a cell (an interleaved cell has an entry per unit):
// the first entry's start to the last's end; none when the table holds no entry of it.
std::optional<TSectors> AddressedSectors(const TCell_Address_Table& table,
                                         const TVscDvdCell& cell) {
    // Entries the table's image holds, whatever its end address claims.
    const std::size_t held = table.Available() > 8 ? (table.Available() - 8) / 12 : 0;
    const std::size_t count = std::min<std::size_t>(table.NumberOfCells(), held);
    std::optional<TSectors> range;
    for (std::size_t i = 0; i < count; ++i) {
        const int entry = static_cast<int>(i);
        if (table.GetVOBIdn(entry) != cell.VobId || table.GetCellIdn(entry) != cell.CellId)
            continue;
        const TSectors sectors{table.GetStartingSectorWithinVOB(entry),
                               table.GetEndingSectorWithinVOB(entry)};
        range = range ? TSectors{std::min(range->first, sectors.first),
                                 std::max(range->second, sectors.second)}
                      : sectors;
    }
    return range;
}

// Whether a sector holds a NAV pack of the cell.
bool StartsCell(TVobSectorSource& sectors, std::uint32_t sector, const TVscDvdCell& cell) {
    const TAvBufferRefPtr data = sectors.Read(sector);
    if (!data) return false;
    const auto nav = ParseNavPack({data->data, std::size_t(kVobSectorSize)});
    return nav && nav->vob_id == cell.VobId && nav->cell_id == cell.CellId;
}

// The cell's sectors as the data bears them out: the chain's, unless its first sector holds
// no NAV pack of the cell while the cell address table's first does (one damaged address
// byte of the chain would otherwise cost the cell, or read another's data as its own).
TSectors CellSectors(const TVscDvdVtst& title, const TVscDvdCell& cell, TIfo& titleSet,
                     TVobSectorSource& sectors, std::vector<std::string>& notes) {
    const TSectors chain{cell.EntryVobuSector, cell.LastVobuEnd};
    if (StartsCell(sectors, chain.first, cell) && chain.second >= chain.first &&
        chain.second < sectors.sector_count())
        return chain;
    const auto addressed = AddressedSectors(titleSet.VTS_C_ADT_Table(), cell);
    if (!addressed || *addressed == chain || addressed->second < addressed->first ||
        !StartsCell(sectors, addressed->first, cell))
        return chain;
    notes.push_back(
        Format("DVD: cell %d of title set %d, chain %d: the chain gives it sectors %u to %u, the "
               "cell address table and its data %u to %u; it is read where its data lies",
               cell.CellNumber, title.BigIndex, title.LittleIndex, chain.first, chain.second,
               addressed->first, addressed->second));
    return *addressed;
}

// The cell's length in frames as its data bears it out; the IFO's, said, where they differ.
std::uint32_t CellFrames(const TVscDvdVtst& title, const TVscDvdCell& cell, const TSectors& range,
                         TIfo& titleSet, TVobSectorSource& sectors, TMeasuredSpans& measured,
                         std::vector<std::string>& notes) {
    TPlaybackEntry entry;
    entry.playback_time = cell.PlayBackTime;
    entry.vob_id = cell.VobId;
    entry.cell_id = cell.CellId;
    entry.first_sector = range.first;
    // A VOB set that ends inside the cell (a copy cut short) holds no more of it: the sectors
    // past its end are no damaged data that may still play.
    entry.last_sector =
        sectors.sector_count() > 0 ? std::min(range.second, sectors.sector_count() - 1) : 0;
    entry.AddVobus(titleSet.VTS_VOBU_ADMAP_Table());
    const std::int64_t frame = FrameTicks(title);
    const TSpanKey key{range.first, range.second, cell.VobId, cell.CellId, frame};
    auto span = measured.find(key);
    if (span == measured.end())
        span = measured.emplace(key, MeasureCellData(sectors, entry, frame)).first;
    const std::uint32_t borne = BorneOutCellTime(cell.PlayBackTime, span->second, frame);
    if (borne != cell.PlayBackTime)
        notes.push_back(Format("DVD: cell %d of title set %d, chain %d: the IFO gives it %.3f s, "
                               "its data %.3f s; it is read as long as its data",
                               cell.CellNumber, title.BigIndex, title.LittleIndex,
                               Seconds(cell.PlayBackTime, title), Seconds(borne, title)));
    return borne;
}

// What the chain's time map spans, frames: its entries fall at each multiple of its unit,
// so the chain lasts that to a unit more. None without a map of the chain.
std::optional<std::pair<std::int64_t, std::int64_t>> MappedFrames(TIfo& titleSet,
                                                                  const TVscDvdVtst& title) {
    TTime_Map& map = titleSet.VTS_TMAPTI_Table();
    const int chain = title.LittleIndex - 1;
    if (map.Empty() || chain < 0 || chain >= map.NumberOfProgramChains()) return std::nullopt;
    const std::int64_t unit = std::int64_t{map.GetTimeUnit(chain)} * title.Fps;
    const std::int64_t entries = map.GetNumberOfEntries(chain);
    if (unit == 0 || entries == 0) return std::nullopt;
    return std::pair{entries * unit, (entries + 1) * unit};
}

// The chain's playing time: its own field, unless both its time map and its cells' data
// contradict it (one damaged byte would otherwise judge the whole title).
std::int64_t ChainFrames(const TVscDvdVtst& title, TIfo& titleSet, std::int64_t played,
                         std::vector<std::string>& notes) {
    const auto mapped = MappedFrames(titleSet, title);
    const std::int64_t slack = title.Fps; // a second either way
    const auto agrees = [&](std::int64_t frames) {
        return mapped && frames >= mapped->first - slack && frames <= mapped->second + slack;
    };
    if (title.ExpectedDuration == played || agrees(title.ExpectedDuration) || !agrees(played))
        return title.ExpectedDuration;
    notes.push_back(
        Format("DVD: title set %d, chain %d: the chain's playback time gives it %.3f s, its time "
               "map and its cells' data %.3f s; it is read as long as its data",
               title.BigIndex, title.LittleIndex, Seconds(title.ExpectedDuration, title),
               Seconds(played, title)));
    return played;
}

// The title set's information file (or its backup), read quietly: the model said already
// what it read. False when neither copy reads.
bool ReadTitleSetIfo(const TDvdVsController& controller, const TVscDvdVtst& title, TIfo& ifo) {
    const std::string name = Format("VTS_%.2d_0.IFO", title.BigIndex);
    if (controller.IsIso()) {
        const auto folder = FindImageVideoTsFolder(controller.ImageTree());
        return folder && !ReadInformationFileQuietly(ifo, folder, name).empty();
    }
    const std::optional<TNamedIfo> named = IfoOfName(title.PhysicalSourcePath);
    if (!named) return false;
    const auto folder = std::make_shared<THostVideoTsFolder>(named->folder);
    return !ReadInformationFileQuietly(ifo, folder, named->name).empty();
}

std::unique_ptr<TFileClusterReadOnlyStream> OpenVobSet(const TDvdVsController& controller,
                                                       const TVscDvdVtst& title) {
    std::unique_ptr<TFileCluster> cluster;
    if (!controller.IsIso())
        cluster = TFileCluster::CreateVobSetReaderCluster(title.PhysicalSourcePath, false);
    else if (controller.ImageTree())
        cluster = TFileCluster::CreateVobCluster(CreateFileSystemIntf(controller.ImageTree()),
                                                 title.BigIndex, false);
    return cluster ? cluster.release()->GetReadStream(true, 0) : nullptr;
}

void ApplyTimeline(const TTitleTimeline& timeline, TVscDvdVtst& title,
                   const TVOBU_Address_Map& vobus) {
    for (std::size_t i = 0; i < timeline.cells.size(); ++i) {
        TVscDvdCell& cell = title.Cells.Items(i);
        const TTimelineCell& timed = timeline.cells[i];
        cell.PlayBackTime = timed.frames;
        if (timed.first_sector == cell.EntryVobuSector && timed.last_sector == cell.LastVobuEnd)
            continue;
        cell.EntryVobuSector = timed.first_sector;
        cell.LastVobuEnd = timed.last_sector;
        TPlaybackEntry entry;
        entry.first_sector = timed.first_sector;
        entry.last_sector = timed.last_sector;
        if (entry.AddVobus(vobus) > 0) cell.LastVobuStart = entry.vobu_sectors.back();
    }
    title.ExpectedDuration = timeline.chain_frames;
    title.TimelineNotes = timeline.notes;
}

TTitleTimeline TimeTitle(const TVscDvdVtst& title, TIfo& titleSet, TVobSectorSource& sectors,
                         TMeasuredSpans& measured) {
    TTitleTimeline timeline;
    for (std::size_t i = 0; i < title.Cells.Count(); ++i) {
        const TVscDvdCell& cell = title.Cells.Items(i);
        const TSectors range = CellSectors(title, cell, titleSet, sectors, timeline.notes);
        timeline.cells.push_back(
            {range.first, range.second,
             CellFrames(title, cell, range, titleSet, sectors, measured, timeline.notes),
             ClampedFrames(std::int64_t{cell.HeldSeconds()} * title.Fps), cell.AddsToPlayedTime()});
    }
    timeline.chain_frames = ChainFrames(title, titleSet, timeline.PlayedFrames(), timeline.notes);
    return timeline;
}

} // namespace

std::int64_t TTitleTimeline::PlayedFrames() const {
    std::int64_t frames = 0;
    for (const TTimelineCell& cell : cells)
        if (cell.played) frames += cell.frames;
    return frames;
}

TTitleTimeline BuildTitleTimeline(const TVscDvdVtst& title, TIfo& titleSet,
                                  TVobSectorSource& sectors) {
    TMeasuredSpans measured;
    return TimeTitle(title, titleSet, sectors, measured);
}

void TimeTitlesOnTheirData(TDvdVsController& controller) {
    // One read of a set's IFO and one stream of its VOBs: a set's titles follow one another.
    std::string openedPath;
    std::unique_ptr<TIfo> titleSet;
    std::unique_ptr<TFileClusterReadOnlyStream> stream;
    TVobSectorSource sectors;
    TMeasuredSpans measured;
    for (std::size_t i = 0; i < controller.Playlists.Count(); ++i) {
        TVscDvdVtst& title = controller.Playlists.Items(i);
        if (title.PhysicalSourcePath != openedPath || !titleSet) {
            openedPath = title.PhysicalSourcePath;
            titleSet = std::make_unique<TIfo>();
            measured.clear();
            stream = ReadTitleSetIfo(controller, title, *titleSet) ? OpenVobSet(controller, title)
                                                                   : nullptr;
            if (stream)
                sectors.Attach(*stream, std::uint32_t(std::min<std::int64_t>(
                                            stream->GetSize() / kVobSectorSize,
                                            std::numeric_limits<std::uint32_t>::max())));
        }
        if (!stream) continue;
        ApplyTimeline(TimeTitle(title, *titleSet, sectors, measured), title,
                      titleSet->VTS_VOBU_ADMAP_Table());
    }
}

void SayTimelineNotes(TVscDvdVtst& title) {
    for (const std::string& note : title.TimelineNotes)
        AddLog(LK_WARNING, note);
    title.TimelineNotes.clear();
}

void SayTimelineNotes(TDvdVsController& controller) {
    for (std::size_t i = 0; i < controller.Playlists.Count(); ++i)
        SayTimelineNotes(controller.Playlists.Items(i));
}

} // namespace pelvor
