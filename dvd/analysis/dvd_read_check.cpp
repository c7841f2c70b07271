// The read check of the DVD title analysis: every cell's first VOBUs are scanned for the
// streams they carry, through one read stream per VOB set.
#include <algorithm>
#include <cmath>

#include "dvd/analysis/dvd_discriminator.h"
#include "dvd/mux/vobu_stream_scan.h"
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

// The read check's step: 40 and the tenths of the list that position + 1 makes, rounded
// halves to even.
std::int32_t ReadCheckStep(std::size_t position, std::size_t count) {
    if (count == 0) return 50; // every title went to the trash
    const double share = static_cast<double>(position + 1) / static_cast<double>(count) * 10.0;
    return static_cast<std::int32_t>(std::nearbyint(share)) + 40;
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
        TDscrDvdList& trash = list.FSharedTrash ? *list.FSharedTrash : *FTrash;
        list.MoveEntry(position, trash, AllPlaylistKinds(), {K::v2pkTrash}, EMoveLevel::kSame);
    }
    return nullptr;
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
        for (std::size_t cell = 0; cell < title->Cells.Count();) {
            stream->SetPosition(
                static_cast<std::int64_t>(title->Cells.Items(cell).EntryVobuSector) * 2048);
            ids.clear();
            const int navPacks =
                ScanVobuStreams(*stream, ids, kReadCheckNavPacks, kReadCheckSectors);
            if (FReadErrorDetected || navPacks < 0) {
                FResultType = {EV2DiscriminatorTypeResult::v2dtrDiscError};
                DoProgress(0, 1, 1, {}, {}, kDvdProgressReadCheck, false);
                return;
            }
            const bool playable =
                navPacks > 0 && std::ranges::find(ids, kReadCheckVideoId) != ids.end() &&
                std::ranges::any_of(ids, IsKnownAudioId) && ReconcileAudio(*title, ids);
            if (playable)
                ++cell;
            else
                title->Cells.Delete(cell);
            DoProgress(1, static_cast<std::int32_t>(cell),
                       static_cast<std::int32_t>(title->Cells.Count()), {}, {},
                       kDvdProgressReadCheck, false);
        }
        if (title->Cells.Empty() || title->Duration() < kShortestTitleFrames) {
            list.MoveEntry(position, *FTrash, AllPlaylistKinds(), {K::v2pkTrash},
                           EMoveLevel::kSame);
            DoProgress(1, ReadCheckStep(position, list.Count()), kDvdDistributeSteps, {}, {},
                       kDvdProgressReadCheck, false);
        } else {
            title->MergeAudioStreams();
            title->AudioStreams.Sort();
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
