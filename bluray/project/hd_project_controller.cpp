/*
 * Builds, edits, trims and copies an HD project held in memory. The controller owns the playlists,
 * metadata, menus, intro and top menu, and the adding methods append an entry to one of these
 * collections and then move it to the wanted position. Clips enter through AddPlayItem, which
 * checks the files on the host and makes a playlist when the index names none. TrimProject later
 * drops what is disabled or invalid. Most of the editing methods answer a status number, 0 for
 * success.
 */
#include "bluray/project/hd_project_controller.h"

#include <filesystem>

#include "bluray/database/hd_paths.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// The error_code overload keeps file system errors from throwing; an unreadable path, like a
// directory, simply counts as no file.
bool HostFileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The extension is compared in upper case, so "00001.clpi" and "00001.CPI" both pass. Only the
// name is judged, not the content.
bool IsClipInformationName(const std::string& path) {
    const std::string extension = Utf8UpperCase(FileExtPart(path));
    return extension == ".CLPI" || extension == ".CPI";
}

} // namespace

TVideoStructureControlerBase::TVideoStructureControlerBase(IHdProgressSink* vHandle)
    : FHandle(vHandle) {}

std::uint16_t TVideoStructureControlerBase::PostProgress(IHdProgressSink* handle,
                                                         const std::string& text, std::uint8_t code,
                                                         std::uint32_t first, std::uint32_t second,
                                                         std::int64_t third,
                                                         bool letEventsRun) const {
    // The answer is 0 whether or not a record was posted, so callers cannot tell from it that
    // progress was silenced.
    if (SilentMode || !handle) return 0;
    handle->Post(THdProgressRecord{code, kHdMessageProject, first, second, third, 0, text});
    // The record is posted before events run, so the sink can already handle it in this same call.
    if (letEventsRun) handle->ProcessPendingEvents();
    return 0;
}

THdVsController::THdVsController(IHdProgressSink* vHandle)
    : TVideoStructureControlerBase(vHandle),
      FPlaylists(std::make_unique<TVscHdPlaylistsCollection>(this)),
      FHdInfo(std::make_unique<THDBdmTCollection>()),
      FMenus(std::make_unique<TVscHdMenusCollection>(this)),
      FIntro(std::make_unique<TVscHdIntro>(this)), FTopMenu(std::make_unique<TVscHdTopMenu>(this)) {
    // Set here rather than by the collection itself, so a collection handed in through
    // SetPlaylists keeps whatever KindSet it came with.
    FPlaylists->KindSet = EV2DiscriminatorTypeResultSet{EV2DiscriminatorTypeResult::v2dtrUK};
    AddDefaultMenus();
}

THdVsController::THdVsController(const std::string& vAVCHDName, IHdProgressSink* vHandle,
                                 std::uint8_t vAVCHDCharacterSet,
                                 std::uint16_t vAVCHDWriteProtectFlag,
                                 const std::string& vContentProviderUserData,
                                 std::uint16_t vMakerID, std::uint16_t vMakerModelCode,
                                 const std::string& vMakerPrivateAre,
                                 std::uint16_t vRefToMenuThumbNailIndex, std::uint8_t vTimeZone)
    : THdVsController(vHandle) {
    // The delegated constructor has already made the collections and the default menus; only the
    // disc-wide settings are filled in here.
    ContentProviderUserData = vContentProviderUserData;
    MakerID = vMakerID;
    MakerModelCode = vMakerModelCode;
    MakerPrivateArea = vMakerPrivateAre;
    TimeZone = vTimeZone;
    AVCHDName = vAVCHDName;
    AVCHDCharacterSet = vAVCHDCharacterSet;
    AVCHDWriteProtectFlag = vAVCHDWriteProtectFlag;
    RefToMenuThumbnailIndex = vRefToMenuThumbNailIndex;
    // Only this constructor stamps the current time; a project made with just a sink keeps 0.
    RecordTimeAndDate = Now();
}

THdVsController::~THdVsController() {
    // reset empties the pointer before it destroys the object, so code run by the destructors must
    // not go back through the matching accessor, such as Playlists().
    FPlaylists.reset();
    FMenus.reset();
    FIntro.reset();
    FTopMenu.reset();
    FHdInfo.reset();
    // The clip files belong to the base class and would outlive this body, so they are cleared
    // last, after everything that may refer to them.
    ClipFilesCollection.Clear();
}

void THdVsController::AddDefaultMenus() {
    // The order matters: TrimProject addresses the second entry, the chapters menu, by its index
    // 1. The names are localised once, when the project is made.
    for (const char* name : {"Main menu", "Chapters menu", "Settings", "Extras"})
        FMenus->AddMenu(localise_string(name), EHDCheckState::hdcsYes);
}

std::unique_ptr<TVscHdPlaylistsCollection>
THdVsController::SetPlaylists(std::unique_ptr<TVscHdPlaylistsCollection> value) {
    // After the swap the parameter holds the former collection, which goes back to the caller. The
    // new one must not be null, since the other methods dereference FPlaylists without a test.
    std::swap(FPlaylists, value);
    return value;
}

void THdVsController::SetHdInfo(const THDBdmTCollection& value) {
    *FHdInfo = THDBdmTCollection();
    // The target was reset to an empty collection just before, so no earlier metadata is left
    // beside the copied entries.
    value.AssignTo(*FHdInfo);
}

bool THdVsController::IsMetaData() const {
    return FHdInfo->Count() > 0;
}

std::string THdVsController::NextPlaylistName() const {
    // Only the count is used: with two playlists the answer is "Playlist 3", whatever the existing
    // names are.
    return "Playlist " + std::to_string(FPlaylists->Count() + 1);
}

std::uint16_t THdVsController::AddPlayList(
    std::size_t Index, const std::string& vName, EHDCheckState vEnabled,
    bool vIsChapterForEachPlayItem, std::uint32_t vChapterFrequency, std::uint8_t vPlayBackType,
    std::uint16_t vPlaybackCount, std::uint8_t vLosslessByPassFlag, std::uint16_t vRandomAccesFlag,
    std::uint8_t vAudioMixFlag, std::uint8_t vDayLigthSavingTimeFlag, std::uint8_t vHalfHourFlag,
    std::uint16_t vMakerID, std::uint16_t vMakerModelCode, std::uint8_t vPlaylistCharacterSet,
    const std::string& vPlayListName, std::uint16_t vRefToMenuThumbNailIndex,
    std::uint8_t vTimeZoneSign, std::uint8_t vTimeZoneValue) {
    TVscHdPlaylist& playlist = FPlaylists->AddPlayList(
        vName, vEnabled, vIsChapterForEachPlayItem, vChapterFrequency, vPlayBackType,
        vPlaybackCount, vLosslessByPassFlag, vRandomAccesFlag, vAudioMixFlag,
        vDayLigthSavingTimeFlag, vHalfHourFlag, vMakerID, vMakerModelCode, vPlaylistCharacterSet,
        vPlayListName, vRefToMenuThumbNailIndex, vTimeZoneSign, vTimeZoneValue);
    playlist.SetEnabled(vEnabled);
    // The playlist was appended, so the count already includes it. With three playlists and Index
    // 1 it lands at 3 and moves to 1; with Index 4 or more it stays last.
    if (Index < FPlaylists->Count()) playlist.SetIndex(static_cast<int>(Index));
    return 0;
}

// The settings of a playlist made for a lone clip, as the intro's playlist has them.
TVscHdPlaylist& THdVsController::AddIntroLikePlaylist(const std::string& name) {
    // The index passed is the count before the append, which is the new playlist's own place. It
    // therefore stays at the end, and Last below returns exactly this one.
    AddPlayList(FPlaylists->Count(), name, EHDCheckState::hdcsYes, true, 0, 1, 0, 0, 0, 0, 0, 0, 1,
                1, 0x90, {}, 0, 0, 1);
    return FPlaylists->Last();
}

std::uint16_t THdVsController::AddPlayItem(std::size_t Index, std::size_t Position,
                                           const std::string& vSourceLocationPath,
                                           std::uint32_t vInTime, std::uint32_t vOutTime,
                                           std::uint8_t vConnectionCondition,
                                           std::uint8_t vStillMode, std::uint16_t vStillTime) {
    // Both the clip information file and the stream file derived from its path must exist. This is
    // tested before any playlist is made, so a missing source leaves the project unchanged.
    if (!HostFileExists(vSourceLocationPath) ||
        !HostFileExists(ClipInfPathToStreamPath(vSourceLocationPath)))
        return kHdProjectSourceMissing;
    if (Index >= FPlaylists->Count()) {
        AddIntroLikePlaylist({});
        // Index is redirected to the playlist just appended: with two playlists and Index 7, the
        // item goes into the new one at 2.
        Index = FPlaylists->Count() - 1;
    }
    if (!IsClipInformationName(vSourceLocationPath)) return kHdProjectNotClipInformation;
    TVscHdPlaylist& playlist = FPlaylists->Items(Index);
    TVscHdPlayItem& item = playlist.PlayItems.AddPlayItem(
        vSourceLocationPath, vInTime, vOutTime, vConnectionCondition, vStillMode, vStillTime);
    // The automatic chapter marks the start of the item, so it takes the item's own in time and
    // not zero.
    if (playlist.isChapterForEachPlayItem) item.Chapters.AddChapter(0, item.inTime, 0, 1, 0xFFFF);
    if (Position < playlist.PlayItems.Count()) item.SetIndex(static_cast<int>(Position));
    // An item that loaded with an error still stays in the playlist; the caller has to act on the
    // status.
    return item.FErrorStatus;
}

std::uint16_t THdVsController::AddChapter(std::size_t Index, std::size_t ItemIndex,
                                          std::uint32_t MarkTimeStamp, std::uint32_t Duration,
                                          std::uint8_t MarkType, std::uint16_t EntryESPID) {
    // Both indexes must name existing entries, as nothing is appended here, unlike in AddPlayItem.
    // The item index is also handed to the chapter as a 16-bit number.
    FPlaylists->Items(Index).PlayItems.Items(ItemIndex).Chapters.AddChapter(
        static_cast<std::uint16_t>(ItemIndex), MarkTimeStamp, Duration, MarkType, EntryESPID);
    return 0;
}

TVscHdMenu& THdVsController::AddMenu(const std::string& vName, EHDCheckState vCheckState) {
    return FMenus->AddMenu(vName, vCheckState);
}

std::uint16_t THdVsController::AddMenuAction(const std::string& vGUID, std::size_t MenuIndex,
                                             std::size_t Position, EHDCheckState vEnabled) {
    TVscHdMenu& menu = FMenus->Items(MenuIndex);
    TVscHdAction& action = menu.AddAction(vGUID, vEnabled);
    // The count includes the new action, so any Position from the count upwards leaves it at the
    // end.
    if (Position < menu.Actions.Count()) action.SetIndex(static_cast<int>(Position));
    return 0;
}

std::uint16_t THdVsController::AssignIntro(const std::string& vGUID) {
    FIntro->SetgotoGUID(vGUID);
    FIntro->SetStoredState(EHDCheckState::hdcsYes);
    return 0;
}

std::uint16_t THdVsController::AssignTopMenu(const std::string& vGUID) {
    FTopMenu->SetgotoGUID(vGUID);
    FTopMenu->SetStoredState(EHDCheckState::hdcsYes);
    return 0;
}

// Undoes AssignIntro: the target is cleared as well as the state, so no old target remains behind
// a disabled intro.
void THdVsController::ResetIntro() {
    FIntro->FgotoGUID = TGuid{};
    FIntro->SetEnabled(EHDCheckState::hdcsNo);
}

void THdVsController::ResetTopMenu() {
    FTopMenu->FgotoGUID = TGuid{};
    FTopMenu->SetEnabled(EHDCheckState::hdcsNo);
}

// True when no playlist holds a play item, which includes a project without playlists. One filled
// and one empty playlist give false here but true from IsEmptyPlaylist.
bool THdVsController::IsEmpty() const {
    for (std::size_t i = 0; i < FPlaylists->Count(); ++i)
        if (!FPlaylists->Items(i).PlayItems.Empty()) return false;
    return true;
}

// Asks whether at least one playlist is empty, so a project without playlists gives false.
bool THdVsController::IsEmptyPlaylist() const {
    for (std::size_t i = 0; i < FPlaylists->Count(); ++i)
        if (FPlaylists->Items(i).PlayItems.Empty()) return true;
    return false;
}

std::uint16_t THdVsController::TrimProject() {
    FPlaylists->Trim();
    // The status is taken after the playlists are trimmed, but an empty result does not stop the
    // rest of the trimming.
    const std::uint16_t status = FPlaylists->Empty() ? kHdProjectNoPlaylistLeft : 0;
    if (FMenus->Count() > 1) {
        TVscHdActionCollection& actions = FMenus->Items(1).Actions;
        // Runs from the last action to the first, because Delete shifts the later ones down. With
        // three actions it visits 2, 1, 0 and skips none.
        for (std::size_t a = actions.Count(); a-- > 0;)
            if (actions.Items(a).Enabled() == EHDCheckState::hdcsNo) actions.Delete(a);
    }
    // Checked after the playlists are trimmed, so validity is judged on the project as it now
    // stands.
    if (!FIntro->isValid() || FIntro->Enabled() == EHDCheckState::hdcsNo) ResetIntro();
    if (!FTopMenu->isValid() || FTopMenu->Enabled() == EHDCheckState::hdcsNo) ResetTopMenu();
    return status;
}

void THdVsController::AssignProjectTo(THdVsController& Dest) const {
    Dest.FPlaylists->Assign(*FPlaylists);
    Dest.ClipFilesCollection.Assign(ClipFilesCollection);
    Dest.FMenus->Assign(*FMenus);
    Dest.FIntro->Assign(*FIntro);
    Dest.FTopMenu->Assign(*FTopMenu);
    Dest.SetHdInfo(*FHdInfo);
    Dest.AVCHDCharacterSet = AVCHDCharacterSet;
    Dest.AVCHDName = AVCHDName;
    Dest.AVCHDWriteProtectFlag = AVCHDWriteProtectFlag;
    Dest.ContentProviderUserData = ContentProviderUserData;
    Dest.Expanded = Expanded;
    Dest.Focused = Focused;
    // Both projects now post to the same borrowed sink, which has to outlive them both.
    Dest.FHandle = FHandle;
    Dest.IsAddIntro = IsAddIntro;
    Dest.isDivergence = isDivergence;
    Dest.MakerID = MakerID;
    Dest.MakerModelCode = MakerModelCode;
    Dest.MakerPrivateArea = MakerPrivateArea;
    Dest.OutputPath = OutputPath;
    Dest.OutputType = OutputType;
    Dest.RecordTimeAndDate = RecordTimeAndDate;
    Dest.RefToMenuThumbnailIndex = RefToMenuThumbnailIndex;
    Dest.Selected = Selected;
    Dest.SilentMode = SilentMode;
    Dest.sourceMediaType = sourceMediaType;
    Dest.TimeZone = TimeZone;
    // Set rather than copied: FProjectSize is not taken over, so the destination's size is marked
    // as changed whatever the source's flag says.
    Dest.FIsSizeChanged = true;
}

// A disc structure is generated through AssignTo(THdStructure&); here a project copies into
// another project only.
void THdVsController::AssignTo(THDProjectPersistent& destination) const {
    // The cast also accepts descendants of the controller, and they receive only the controller's
    // own fields. Any other class goes to the base, which raises the assign error.
    auto* project = dynamic_cast<THdVsController*>(&destination);
    if (!project) return THDProjectPersistent::AssignTo(destination);
    AssignProjectTo(*project);
}

const PropertyTable& THdVsController::Table() {
    using C = THdVsController;
    // Built once, on the first call, and shared by all controllers. The table holds member
    // pointers, not values, so a new setting must be added here to be published, and separately to
    // AssignProjectTo to be copied.
    static const PropertyTable table("THdVsController",
                                     {Prop("ClipFilesCollection", &C::ClipFilesCollection),
                                      Prop("isDivergence", &C::isDivergence),
                                      Prop("OutputPath", &C::OutputPath),
                                      Prop("SilentMode", &C::SilentMode),
                                      Prop("sourceMediaType", &C::sourceMediaType),
                                      Prop("OutputType", &C::OutputType),
                                      Prop("AVCHDCharacterSet", &C::AVCHDCharacterSet),
                                      Prop("AVCHDName", &C::AVCHDName),
                                      Prop("AVCHDWriteProtectFlag", &C::AVCHDWriteProtectFlag),
                                      Prop("ContentProviderUserData", &C::ContentProviderUserData),
                                      Prop("IsAddIntro", &C::IsAddIntro),
                                      Prop("MakerID", &C::MakerID),
                                      Prop("MakerModelCode", &C::MakerModelCode),
                                      Prop("MakerPrivateArea", &C::MakerPrivateArea),
                                      Prop("RecordTimeAndDate", &C::RecordTimeAndDate),
                                      Prop("RefToMenuThumbnailIndex", &C::RefToMenuThumbnailIndex),
                                      Prop("TimeZone", &C::TimeZone),
                                      Prop("Playlists", &C::FPlaylists),
                                      Prop("Menus", &C::FMenus),
                                      Prop("Intro", &C::FIntro),
                                      Prop("TopMenu", &C::FTopMenu),
                                      ExpandedProp<C>(),
                                      FocusedProp<C>(),
                                      SelectedProp<C>()});
    return table;
}

} // namespace pelvor
