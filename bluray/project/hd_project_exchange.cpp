/*
 * Moves title data both ways between a disc structure and an editable project. Loading copies the
 * index settings first, then fills one project playlist per structure playlist, and only after the
 * last of them sets up the playlist menu and the source type. Cutting out a title never touches
 * the caller's project: a local copy has everything but the title switched off, is trimmed, and is
 * then generated into a new structure. That order matters, because the title is found by its
 * position, which holds only until the trim.
 */
#include "bluray/project/hd_project_exchange.h"

#include "bluray/project/hd_playlist_to_project.h"
#include "foundation/date_time_text.h"

namespace pelvor {
namespace {

// Progress kind of each playlist filled into a project.
constexpr std::uint8_t kPlaylistFilled = 2;

// Settings come from the first extension block, or from fixed defaults when there is none. In both
// cases a name the project already has is kept, while the other fields are overwritten.
void AssignAvchdSettings(const THdIndex& index, THdVsController& project) {
    const auto& blocks = index.IndexExtensionData.blkindexExtensionData;
    if (blocks.empty()) {
        if (project.AVCHDName.empty())
            project.AVCHDName = "VAZ_" + FormatDateTime("yyyymmddhhnnss", Now());
        project.AVCHDCharacterSet = 0x90;
        project.AVCHDWriteProtectFlag = 4;
        project.MakerID = 0;
        project.MakerModelCode = 0;
        project.MakerPrivateArea = "Maker private area";
        project.RefToMenuThumbnailIndex = 0;
        project.TimeZone = 30;
        project.RecordTimeAndDate = Now();
        return;
    }
    const TblkUIAppInfoAVCHD& info = blocks.front().blkUIAppInfoAVCHD;
    if (!info.AVCHDName.empty() && project.AVCHDName.empty()) project.AVCHDName = info.AVCHDName;
    project.AVCHDCharacterSet = info.AVCHDCharacterSet;
    project.AVCHDWriteProtectFlag = info.AVCHDWriteProtectFlag;
    project.MakerID = info.MakerID;
    project.MakerModelCode = info.MakerModelCode;
    project.RefToMenuThumbnailIndex = info.RefToMenuThumbnailIndex;
    project.TimeZone = info.TimeZone;
    project.MakerPrivateArea = info.MakerPrivateArea.ToString();
    // A recording time that can't be turned into a date falls back to the current time.
    if (!info.RecordTimeAndDate.TryToDate(project.RecordTimeAndDate))
        project.RecordTimeAndDate = Now();
}

// Here `done` counts from 1, so the last of 5 playlists reports 5 of 5. Without a sink nothing is
// posted and no events are processed.
void PostFilled(const THdStructure& source, std::uint32_t done, std::int64_t total,
                const std::string& name) {
    if (!source.Sink) return;
    source.Sink->Post(THdProgressRecord{kPlaylistFilled, kHdMessageLoad, 1, done, total, 0, name});
    source.Sink->ProcessPendingEvents();
}

// A play item leads to the playlist that owns it. The null for other kinds of item becomes the
// null result of CreateHdStructForDemuxer.
const TVscHdPlaylist* PlaylistOf(const THDProjectCollectionItem& item) {
    if (const auto* playlist = dynamic_cast<const TVscHdPlaylist*>(&item)) return playlist;
    if (const auto* playItem = dynamic_cast<const TVscHdPlayItem*>(&item))
        return playItem->Playlist();
    return nullptr;
}

} // namespace

void AssignStructureToProject(THdStructure& source, THdVsController& destination) {
    AssignAvchdSettings(source.IndexBDMV, destination);
    destination.ContentProviderUserData =
        source.IndexBDMV.blkAppInfoBDMV.ContentProviderUserData.ToString();
    const std::size_t n = source.PlayLists.Count();
    for (std::size_t i = 0; i < n; ++i) {
        TVscHdPlaylist& playlist = destination.Playlists().Add();
        AssignPlayListToProject(source.PlayLists.GetItem(i), playlist,
                                source.PlayLists.CheckedCLPIList);
        // The check comes before the progress report, so the playlist just filled stays but is not
        // reported. Returning here also skips the HdInfo, the playlist menu and the source type,
        // which keep their earlier values.
        if (source.isAborted()) {
            destination.FErrorStatus = 1;
            return;
        }
        PostFilled(source, static_cast<std::uint32_t>(i + 1), static_cast<std::int64_t>(n),
                   playlist.PlaylistName());
    }
    destination.SetHdInfo(source.HdInfo);
    // Menu 1 is the playlist menu. Its actions are rebuilt from all playlists of the project,
    // including those present before this call, so clearing first avoids a second action for the
    // same playlist.
    if (destination.Menus().Count() > 1) {
        TVscHdActionCollection& actions = destination.Menus().Items(1).Actions;
        actions.Clear();
        for (std::size_t i = 0; i < destination.Playlists().Count(); ++i)
            destination.Menus().Items(1).AddAction(destination.Playlists().Items(i).GUID(),
                                                   EHDCheckState::hdcsYes);
    }
    // A structure that is neither of these two types leaves sourceMediaType as it was.
    if (const auto* bdmv = dynamic_cast<const TBDMV*>(&source))
        destination.sourceMediaType = bdmv->FSrcType;
    else if (dynamic_cast<const TAVCHD*>(&source))
        destination.sourceMediaType = EVscSourceType::pstAVCHD;
}

// Each failure returns null before `vOriStrPath` is written, so the caller's string changes only
// on success.
std::unique_ptr<THdStructure> CreateHdStructForDemuxer(const THDProjectCollectionItem& hdItem,
                                                       std::string& vOriStrPath,
                                                       bool isFreeStructureOnDMuxerClose,
                                                       EHDCheckState iOutputCheckState) {
    const TVscHdPlaylist* playlist = PlaylistOf(hdItem);
    const THdVsController* project = playlist ? playlist->Project() : nullptr;
    if (!project) return nullptr;
    const auto* playItem = dynamic_cast<const TVscHdPlayItem*>(&hdItem);

    THdVsController copy(nullptr);
    project->AssignProjectTo(copy);
    // Finding the title by index relies on the copy having its playlists in the same order as the
    // project.
    TVscHdPlaylist& target = copy.Playlists().Items(static_cast<std::size_t>(playlist->Index()));
    // With hdcsChilds the playlist keeps the state it was copied with.
    if (iOutputCheckState == EHDCheckState::hdcsYes || iOutputCheckState == EHDCheckState::hdcsNo)
        target.SetEnabled(iOutputCheckState);
    // Everything else is switched off before anything is trimmed away, so the target is
    // never looked up again after a trim may have freed or moved it.
    for (std::size_t i = 0; i < copy.Playlists().Count(); ++i)
        if (&copy.Playlists().Items(i) != &target)
            copy.Playlists().Items(i).SetEnabled(EHDCheckState::hdcsNo);
    // For a single play item its siblings go too: with index 2 of 4, items 0, 1 and 3 are switched
    // off.
    if (playItem)
        for (std::size_t i = 0; i < target.PlayItems.Count(); ++i)
            if (static_cast<int>(i) != playItem->Index())
                target.PlayItems.Items(i).SetEnabled(EHDCheckState::hdcsNo);
    if (copy.TrimProject() != 0) return nullptr;
    // The old index no longer applies after the trim: if the title was playlist 3 of 5, the other
    // four were off and it is now found at 0.
    const TVscHdPlaylist& kept = copy.Playlists().Items(0);
    if (kept.PlayItems.Empty()) return nullptr;

    // Otherwise GenerateStructure could add an intro playlist, and the result would hold more than
    // the one title.
    copy.IsAddIntro = false;
    copy.SilentMode = true;
    auto structure = std::make_unique<TAVCHD>();
    copy.AssignTo(*structure);
    // GenerateStructure sets this to 0 only as its last step; a failed step leaves its own code
    // here.
    if (structure->FErrorStatus != 0) return nullptr;
    structure->IsFreeStructureOnDemuxerClose = isFreeStructureOnDMuxerClose;
    vOriStrPath = kept.PlayItems.Items(0).OriginalStructurePath;
    return structure;
}

} // namespace pelvor
