// The root of the HD project: the playlists, clip files, menus, top menu, intro and
// disc-library metadata of one Blu-ray or AVCHD title set, with the disc-wide settings of an
// AVCHD index. Nothing of it is saved; the generator and the playlist analysis work on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bluray/database/disc_library_metadata.h"
#include "bluray/project/hd_project_menus.h"
#include "bluray/project/hd_project_playlists.h"
#include "bluray/structure/hd_progress.h"

namespace pelvor {

// Results of the controller besides 0.
inline constexpr std::uint16_t kHdProjectSourceMissing = 20;
inline constexpr std::uint16_t kHdProjectNotClipInformation = 80;
inline constexpr std::uint16_t kHdProjectNoPlaylistLeft = 81;
// Generation: the intro clip is not beside the program; the status while generating.
inline constexpr std::uint16_t kHdProjectIntroMissing = 22;
inline constexpr std::uint16_t kHdProjectGenerating = 100;

class THdStructure;

// The clip information file of the intro, in the program's data folder.
std::string HdIntroClipInfPath();

// The message number of the project's progress records.
inline constexpr std::uint32_t kHdMessageProject = 0x461;

class TVideoStructureControlerBase : public THDProjectPersistent {
public:
    explicit TVideoStructureControlerBase(IHdProgressSink* vHandle);

    TVscClipFilesCollection ClipFilesCollection{this};
    std::uint16_t FErrorStatus = 0;
    IHdProgressSink* FHandle = nullptr; // borrowed; none posts nothing
    bool isDivergence = false;
    bool FIsSizeChanged = false;
    std::string OutputPath;
    std::int64_t FProjectSize = 0;
    bool SilentMode = false;
    EVscSourceType sourceMediaType = EVscSourceType::pstUK;

    // Posts a progress record (code, text, first, second and third number as flag, done and
    // total) unless SilentMode is set, then lets pending events run when asked to.
    std::uint16_t PostProgress(IHdProgressSink* handle, const std::string& text, std::uint8_t code,
                               std::uint32_t first, std::uint32_t second, std::int64_t third,
                               bool letEventsRun = true) const;
    virtual std::uint16_t TrimProject() = 0;
    std::string ToString() const override { return "AVCHD main node"; }
};

class THdVsController : public TVideoStructureControlerBase {
public:
    explicit THdVsController(IHdProgressSink* vHandle = nullptr);
    THdVsController(const std::string& vAVCHDName, IHdProgressSink* vHandle,
                    std::uint8_t vAVCHDCharacterSet, std::uint16_t vAVCHDWriteProtectFlag,
                    const std::string& vContentProviderUserData, std::uint16_t vMakerID,
                    std::uint16_t vMakerModelCode, const std::string& vMakerPrivateAre,
                    std::uint16_t vRefToMenuThumbNailIndex, std::uint8_t vTimeZone);
    // Playlists go first, while their play items still find the clip files and menus.
    ~THdVsController() override;
    THdVsController(const THdVsController&) = delete;
    THdVsController& operator=(const THdVsController&) = delete;

    EHdOutputType OutputType = EHdOutputType::otLegacy83;
    std::uint8_t AVCHDCharacterSet = 0;
    std::string AVCHDName;
    std::uint8_t FAVCHDNameLength = 0;
    std::uint16_t AVCHDWriteProtectFlag = 0;
    std::string ContentProviderUserData;
    bool IsAddIntro = true;
    std::uint16_t MakerID = 0;
    std::uint16_t MakerModelCode = 0;
    std::string MakerPrivateArea;
    TDateTime RecordTimeAndDate = 0;
    std::uint16_t RefToMenuThumbnailIndex = 0;
    std::uint8_t TimeZone = 0;

    TVscHdPlaylistsCollection& Playlists() const { return *FPlaylists; }
    // The controller frees the collection it holds at the end; the caller keeps the one
    // replaced.
    std::unique_ptr<TVscHdPlaylistsCollection>
    SetPlaylists(std::unique_ptr<TVscHdPlaylistsCollection> value);
    THDBdmTCollection& HdInfo() const { return *FHdInfo; }
    void SetHdInfo(const THDBdmTCollection& value);
    TVscHdMenusCollection& Menus() const { return *FMenus; }
    TVscHdIntro& Intro() const { return *FIntro; }
    TVscHdTopMenu& TopMenu() const { return *FTopMenu; }
    bool IsMetaData() const;
    std::string NextPlaylistName() const;

    std::uint16_t AddPlayList(std::size_t Index, const std::string& vName, EHDCheckState vEnabled,
                              bool vIsChapterForEachPlayItem, std::uint32_t vChapterFrequency,
                              std::uint8_t vPlayBackType, std::uint16_t vPlaybackCount,
                              std::uint8_t vLosslessByPassFlag, std::uint16_t vRandomAccesFlag,
                              std::uint8_t vAudioMixFlag, std::uint8_t vDayLigthSavingTimeFlag,
                              std::uint8_t vHalfHourFlag, std::uint16_t vMakerID,
                              std::uint16_t vMakerModelCode, std::uint8_t vPlaylistCharacterSet,
                              const std::string& vPlayListName,
                              std::uint16_t vRefToMenuThumbNailIndex, std::uint8_t vTimeZoneSign,
                              std::uint8_t vTimeZoneValue);
    // 0 or the new item's load status, kHdProjectSourceMissing or
    // kHdProjectNotClipInformation. An index past the last playlist appends one.
    std::uint16_t AddPlayItem(std::size_t Index, std::size_t Position,
                              const std::string& vSourceLocationPath, std::uint32_t vInTime,
                              std::uint32_t vOutTime, std::uint8_t vConnectionCondition,
                              std::uint8_t vStillMode, std::uint16_t vStillTime);
    std::uint16_t AddChapter(std::size_t Index, std::size_t ItemIndex, std::uint32_t MarkTimeStamp,
                             std::uint32_t Duration, std::uint8_t MarkType,
                             std::uint16_t EntryESPID);
    TVscHdMenu& AddMenu(const std::string& vName, EHDCheckState vCheckState);
    std::uint16_t AddMenuAction(const std::string& vGUID, std::size_t MenuIndex,
                                std::size_t Position, EHDCheckState vEnabled);
    std::uint16_t AssignIntro(const std::string& vGUID);
    std::uint16_t AssignTopMenu(const std::string& vGUID);
    void ResetIntro();
    void ResetTopMenu();
    bool IsEmpty() const;
    bool IsEmptyPlaylist() const;
    // 0 while a playlist remains, else kHdProjectNoPlaylistLeft.
    std::uint16_t TrimProject() override;
    // A copy of the whole project into Dest, with the same clip identifiers.
    void AssignProjectTo(THdVsController& Dest) const;
    void AssignTo(THDProjectPersistent& destination) const override;
    // Generates the project into `Dest` (GenerateStructure).
    void AssignTo(THdStructure& Dest);
    // Builds Dest in memory: the clip information of every clip file loaded from its source
    // under the clip file's name, the playlists converted from the project, and an index and
    // movie objects made from scratch. Adds the intro playlist when IsAddIntro is set and no
    // valid intro is; the clip files are ordered by their source. Answers Dest's
    // FErrorStatus: 0, kHdProjectIntroMissing, or the code of the source that failed (what
    // was generated so far stays in Dest).
    std::uint16_t GenerateStructure(THdStructure& Dest);
    // The index and movie objects: first play (the intro, then the top menu or the titles in
    // turn), one title per project playlist and the top-menu object, and the AVCHD "IDEX"
    // extension with its table of playlists.
    void GenerateRootFiles(THdStructure& Dest) const;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    void AddDefaultMenus();
    TVscHdPlaylist& AddIntroLikePlaylist(const std::string& name);
    std::uint16_t AddIntroPlaylist();
    void OrderClipFilesBySource();
    std::uint16_t LoadClipInformation(THdStructure& Dest) const;

    std::unique_ptr<TVscHdPlaylistsCollection> FPlaylists;
    std::unique_ptr<THDBdmTCollection> FHdInfo;
    std::unique_ptr<TVscHdMenusCollection> FMenus;
    std::unique_ptr<TVscHdIntro> FIntro;
    std::unique_ptr<TVscHdTopMenu> FTopMenu;
};

} // namespace pelvor
