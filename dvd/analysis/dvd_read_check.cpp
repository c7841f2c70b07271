// The read check of the DVD title analysis: every cell's first VOBUs are scanned for the
// streams they carry, through one read stream per VOB set.
#include <algorithm>
#include <cmath>
#include <limits>

#include "dvd/analysis/dvd_discriminator.h"
#include "dvd/demux/carried_sound_streams.h"
#include "dvd/demux/vob_sectors.h"
#include "dvd/mux/vobu_stream_scan.h"
#include "foundation/log.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"
#include "storage/file_system_wrappers.h"

namespace pelvor {

namespace {

using K = EV2PlaylistKind;

constexpr std::uint16_t kReadCheckVideoId = 0xE0;
constexpr int kReadCheckNavPacks = 2;
constexpr std::int64_t kReadCheckSectors = 3000;
// A VOB set shorter than this holds no playable VOBU.
constexpr std::int64_t kShortestVobSet = 1500;
constexpr std::int64_t kShortestTitleFrames = 30;
// Sectors a search for the next NAV pack reads at once.
constexpr std::int64_t kNavSearchSectors = 128;

bool IsAudioIdentifier(std::uint16_t id) {
    return id != kReadCheckVideoId && (id & 0xF0) >= 0x50;
}

bool IsKnownAudioId(std::uint16_t id) {
    return (id >= 0x80 && id <= 0x8F) || (id >= 0xA0 && id <= 0xA7) || (id >= 0xC0 && id <= 0xC7) ||
           (id >= 0x1C0 && id <= 0x1C7);
}

std::uint8_t CandidateCodingMode(std::uint16_t id) {
    struct IdRange {
        std::uint16_t first, last;
        std::uint8_t codingMode;
    };
    static constexpr IdRange kCandidateModes[] = {
        {0x80, 0x87, 0}, {0x88, 0x8F, 6}, {0xA0, 0xAF, 4}, {0xC0, 0xCF, 2}, {0x1C0, 0x1CF, 3},
    };
    for (const IdRange& range : kCandidateModes)
        if (id >= range.first && id <= range.last) return range.codingMode;
    return 255;
}

bool CarriesVideoAndAudio(const TVobuStreamIds& ids) {
    return std::ranges::find(ids, kReadCheckVideoId) != ids.end() &&
           std::ranges::any_of(ids, IsKnownAudioId);
}

// The first sector from `from` to `last` that holds a NAV pack; `last` + 1 when none does,
// -1 when a read fails or comes up short.
std::int64_t NextNavPackSector(TStream& stream, std::int64_t from, std::int64_t last) {
    std::vector<std::uint8_t> sectors;
    for (std::int64_t sector = from; sector <= last;) {
        const std::int64_t count = std::min(kNavSearchSectors, last + 1 - sector);
        sectors.resize(static_cast<std::size_t>(count * kVobSectorSize));
        stream.SetPosition(sector * kVobSectorSize);
        if (stream.Read(sectors.data(), static_cast<std::int32_t>(sectors.size())) !=
            static_cast<std::int32_t>(sectors.size()))
            return -1;
        for (std::int64_t i = 0; i < count; ++i, ++sector)
            if (ParseNavPack({sectors.data() + i * kVobSectorSize, std::size_t(kVobSectorSize)}))
                return sector;
    }
    return last + 1;
}

// Scans a cell's VOBUs for the streams they carry: its first ones, as a player starts it,
// and, where damage cuts that scan short (no NAV pack where one should be, a zeroed
// stretch), on from each next NAV pack of the cell, until video and audio are found, two
// whole VOBUs in a row carry neither, or the cell is over. A damaged start thus costs the
// cell nothing while a later VOBU of it plays. Answers the NAV packs met, -1 when a read
// fails.
int ScanCellStreams(TStream& stream, const TVscDvdCell& cell, TVobuStreamIds& ids) {
    const std::int64_t first = cell.EntryVobuSector;
    // A cell ending before it starts (a damaged table) is scanned as far as one scan goes.
    const std::int64_t cellLast =
        cell.LastVobuEnd >= cell.EntryVobuSector ? cell.LastVobuEnd : first + kReadCheckSectors - 1;
    // Sectors past the set's end are never searched: a cut set is read as far as it goes.
    const std::int64_t last = std::min(cellLast, stream.GetSize() / kVobSectorSize - 1);
    // A cell whose sectors lie past the set's end (a damaged address) has nothing to read:
    // the cell is to blame, not the disc.
    if (first > last) return 0;
    int navPacks = 0;
    for (std::int64_t sector = first;;) {
        stream.SetPosition(sector * kVobSectorSize);
        const int found = ScanVobuStreams(stream, ids, kReadCheckNavPacks,
                                          std::min(kReadCheckSectors, cellLast + 1 - sector));
        if (found < 0) return -1;
        navPacks += found;
        if (found > kReadCheckNavPacks || CarriesVideoAndAudio(ids)) return navPacks;
        // The scan stopped inside the sector holding its position (a zero start code), or
        // at the end of its range: the search goes on after it.
        const std::int64_t stop = (stream.Position() + kVobSectorSize - 1) / kVobSectorSize;
        sector = NextNavPackSector(stream, stop, last);
        if (sector < 0) return -1;
        if (sector > last) return navPacks;
    }
}

// The read check's step: 40 and the tenths of the list that position + 1 makes, rounded
// halves to even.
std::int32_t ReadCheckStep(std::size_t position, std::size_t count) {
    if (count == 0) return 50; // every title went to the trash
    const double share = static_cast<double>(position + 1) / static_cast<double>(count) * 10.0;
    return static_cast<std::int32_t>(std::nearbyint(share)) + 40;
}

// The streams a title declares that its cells' first VOBUs did not show may start later: they
// are looked for further on, within the scan's bound, and kept when found. One its data
// lacks is left out, and said, so that no output waits on an empty track.
void KeepLateSoundStreams(TVscDvdVtst& title, TStream& stream) {
    if (title.AudioStreamsDiscarded.Empty()) return;
    const auto sectors = std::uint32_t(std::min<std::int64_t>(
        stream.GetSize() / kVobSectorSize, std::numeric_limits<std::uint32_t>::max()));
    std::vector<TSectorRange> cells;
    for (std::size_t i = 0; i < title.Cells.Count(); ++i) {
        const TVscDvdCell& cell = title.Cells.Items(i);
        if (cell.EntryVobuSector < sectors)
            cells.push_back({cell.EntryVobuSector, std::min(cell.LastVobuEnd, sectors - 1)});
    }
    TCarriedSoundScan scan(
        [&stream](std::uint32_t number, std::span<std::uint8_t> into) {
            stream.SetPosition(std::int64_t{number} * kVobSectorSize);
            return stream.Read(into.data(), std::int32_t(into.size())) == std::int32_t(into.size());
        },
        std::move(cells));
    for (std::size_t i = 0; i < title.AudioStreamsDiscarded.Count();) {
        const std::uint16_t pid = title.AudioStreamsDiscarded.Items(i).PID;
        if (scan.Carries(pid)) {
            title.AudioStreamsDiscarded.MoveTo(i, title.AudioStreams);
            continue;
        }
        AddLogFmt(LK_WARNING,
                  "DVD: sound stream 0x%X of title set %d, chain %d is declared by the IFO but "
                  "not in the title's data: left out",
                  pid, title.BigIndex, title.LittleIndex);
        ++i;
    }
}

} // namespace

bool ReconcileAudio(TVscDvdVtst& title, const std::vector<std::uint16_t>& identifiers) {
    std::vector<std::uint16_t> unmatched;
    for (std::uint16_t id : identifiers)
        if (IsAudioIdentifier(id) && std::ranges::find(unmatched, id) == unmatched.end())
            unmatched.push_back(id);
    for (std::size_t i = 0; i < title.AudioStreams.Count();) {
        const auto found = std::ranges::find(identifiers, title.AudioStreams.Items(i).PID);
        if (found != identifiers.end() && IsAudioIdentifier(*found)) {
            std::erase(unmatched, *found);
            ++i;
        } else {
            title.AudioStreams.MoveTo(i, title.AudioStreamsDiscarded);
        }
    }
    for (std::uint16_t id : unmatched) {
        if (title.AudioStreamsCandidates.GetItemByPid(id) != nullptr) continue;
        TVscDvdAudioStream& candidate = title.AudioStreamsCandidates.Add();
        candidate.PID = id;
        candidate.CodingMode = CandidateCodingMode(id);
    }
    return !title.AudioStreams.Empty() || !title.AudioStreamsCandidates.Empty();
}

std::unique_ptr<TFileClusterReadOnlyStream>
TV2DvdDiscriminator::OpenTitleStream(TDscrDvdList& list, std::size_t position,
                                     const std::shared_ptr<IFileSystem>& fileSystem) {
    while (position < list.Count()) {
        TDscrDvdPlaylistWrapper& entry = list.GetEntry(position);
        if (entry.isDummy() || entry.Playlist() == nullptr) return nullptr;
        std::unique_ptr<TFileCluster> cluster;
        if (!FController->IsIso())
            cluster = TFileCluster::CreateVobSetReaderCluster(entry.Playlist()->PhysicalSourcePath,
                                                              false);
        else if (fileSystem)
            cluster = TFileCluster::CreateVobCluster(fileSystem, entry.Playlist()->BigIndex, false);
        std::unique_ptr<TFileClusterReadOnlyStream> stream;
        if (cluster) stream = cluster.release()->GetReadStream(true, 0);
        if (stream && stream->GetSize() >= kShortestVobSet) {
            stream->SetErrosTolerated(0);
            stream->SetOnUntoleratedError(
                [this](TFileClusterStream&) { FReadErrorDetected = true; });
            return stream;
        }
        SetAsideUnreadable(list, position, list.FSharedTrash ? *list.FSharedTrash : *FTrash,
                           "its VOBs cannot be opened");
    }
    return nullptr;
}

void TV2DvdDiscriminator::SetAsideUnreadable(TDscrDvdList& list, std::size_t position,
                                             TDscrDvdList& trash, const std::string& why) {
    const TDscrDvdPlaylistWrapper& entry = list.GetEntry(position);
    SayTitleSetAside(*entry.Playlist(), why);
    FUnreadableTitles.push_back(
        {entry.FBigIndex, entry.FLittleIndex, entry.Playlist()->ExpectedDurationInSeconds()});
    list.MoveEntry(position, trash, AllPlaylistKinds(), {K::v2pkTrash}, EMoveLevel::kSame);
}

void TV2DvdDiscriminator::ReadCheck(TDscrDvdList& list) {
    const TDscrCompare compare = list.CompareFunction();
    list.SortWith(CompareByTitleIndex);
    if (list.Empty()) return;
    FReadErrorDetected = false;
    std::shared_ptr<IFileSystem> fileSystem;
    if (FController->IsIso() && FController->ImageTree())
        fileSystem = CreateFileSystemIntf(FController->ImageTree());
    // One stream a VOB set: the titles of a set follow one another in title-index order.
    std::unique_ptr<TFileClusterReadOnlyStream> stream;
    std::string openedPath;
    TVobuStreamIds ids;
    const auto failOnDiscError = [this] {
        FResultType = {EV2DiscriminatorTypeResult::v2dtrDiscError};
        DoProgress(0, 1, 1, {}, {}, kDvdProgressReadCheck, false);
    };
    for (std::size_t position = 0; position < list.Count();) {
        TVscDvdVtst* title = list.GetEntry(position).Playlist();
        if (title == nullptr) { // a dummy: nothing of its own to read
            ++position;
            continue;
        }
        if (!stream || title->PhysicalSourcePath != openedPath) {
            stream = OpenTitleStream(list, position, fileSystem);
            if (stream) openedPath = list.GetEntry(position).Playlist()->PhysicalSourcePath;
            continue; // the entry at the position may have changed
        }
        const std::size_t cellsBefore = title->Cells.Count();
        for (std::size_t cell = 0; cell < title->Cells.Count();) {
            ids.clear();
            const TVscDvdCell& scanned = title->Cells.Items(cell);
            const int navPacks = ScanCellStreams(*stream, scanned, ids);
            if (FReadErrorDetected || navPacks < 0) return failOnDiscError();
            const bool playable =
                navPacks > 0 && CarriesVideoAndAudio(ids) && ReconcileAudio(*title, ids);
            if (playable) {
                ++cell;
            } else {
                AddLogFmt(LK_WARNING,
                          "DVD: no VOBU of cell %d of title set %d, chain %d (sectors %u to %u) "
                          "gives video and audio: the cell is left out",
                          scanned.CellNumber, title->BigIndex, title->LittleIndex,
                          scanned.EntryVobuSector, scanned.LastVobuEnd);
                title->Cells.Delete(cell);
            }
            DoProgress(1, static_cast<std::int32_t>(cell),
                       static_cast<std::int32_t>(title->Cells.Count()), {}, {},
                       kDvdProgressReadCheck, false);
        }
        const bool unreadable = title->Cells.Empty();
        // A title damage cut short stays listed as long as it still plays: a player plays the
        // rest of it too.
        const bool shortened = title->Cells.Count() < cellsBefore;
        if (unreadable || title->Duration() < kShortestTitleFrames) {
            SetAsideUnreadable(list, position, *FTrash,
                               unreadable ? "no cell of it gives video and audio"
                                          : "its cells left play under a second");
            DoProgress(1, ReadCheckStep(position, list.Count()), kDvdDistributeSteps, {}, {},
                       kDvdProgressReadCheck, false);
        } else {
            title->MergeAudioStreams();
            KeepLateSoundStreams(*title, *stream);
            if (FReadErrorDetected) return failOnDiscError();
            title->AudioStreams.Sort();
            if (shortened) list.GetEntry(position).FillFromTitle(*title);
            ++position;
        }
        DoProgress(1, ReadCheckStep(position, list.Count()), kDvdDistributeSteps, {}, {},
                   kDvdProgressDistribute, false);
    }
    if (compare)
        list.SortWith(compare);
    else
        list.DropOrder();
}

} // namespace pelvor
