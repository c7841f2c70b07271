// The application's settings: the values of the product family's settings key in the
// current user's hive ("\Software\Zel\Pelvor\5.0"), shared with the family's other programs.
// Name prefixes tell the owner: Be_ burn engine, Man_ this program, Gen_ general, Sapp_ the
// settings program, Ms_ multisession, Fennock_ the launcher. Many values are only kept here
// for the other programs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zel_settings.h"

namespace pelvor {

enum TMultisessionPolicy { MSP_ASK, MSP_REQUIREBLANK, MSP_WRITEANDCONTINUE, MSP_WRITEANDCLOSE };
inline constexpr std::string_view kMultisessionPolicyNames[] = {
    "MSP_ASK", "MSP_REQUIREBLANK", "MSP_WRITEANDCONTINUE", "MSP_WRITEANDCLOSE"};
constexpr std::span<const std::string_view> EnumNames(TMultisessionPolicy) {
    return kMultisessionPolicyNames;
}

enum TDuplicateDirBehaviour { DDB_MERGE, DDB_OVERRIDE, DDB_IGNORE };
inline constexpr std::string_view kDuplicateDirBehaviourNames[] = {"DDB_MERGE", "DDB_OVERRIDE",
                                                                   "DDB_IGNORE"};
constexpr std::span<const std::string_view> EnumNames(TDuplicateDirBehaviour) {
    return kDuplicateDirBehaviourNames;
}

enum TDuplicateFileBehaviour { DFB_REPLACEIFNEWER, DFB_OVERRIDE, DFB_IGNORE };
inline constexpr std::string_view kDuplicateFileBehaviourNames[] = {"DFB_REPLACEIFNEWER",
                                                                    "DFB_OVERRIDE", "DFB_IGNORE"};
constexpr std::span<const std::string_view> EnumNames(TDuplicateFileBehaviour) {
    return kDuplicateFileBehaviourNames;
}

// The placement of a control in its parent, stored by name.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
inline constexpr std::string_view kAlignNames[] = {"alNone",  "alTop",    "alBottom", "alLeft",
                                                   "alRight", "alClient", "alCustom"};
constexpr std::span<const std::string_view> EnumNames(TAlign) {
    return kAlignNames;
}

struct TPoint {
    std::int32_t X = 0, Y = 0;
};

class TPelvorSettings : public TZelSettings {
public:
    // Loads the key (defaults when it is missing) and saves it back at once.
    explicit TPelvorSettings(std::string full_registry_path = {});

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    void SetDefaults() override;
    // Clears the change flag and saves to the registry.
    bool Save();
    // Tells the family's running programs that the key has changed.
    void NotifyChange();
    bool Changed() const { return FChanged; }
    // The registered number of "DUVA_SETTINGS_HAS_CHANGED".
    std::uint32_t WM_NOTIFYQVCDSETTINGCHANGE() const { return FWM_NOTIFYQVCDSETTINGCHANGE; }

    // The quick-access actions; the default list is restored when the list is empty.
    std::string GetQuickAccesButton(int index);
    // Raises std::out_of_range for an index outside the list.
    void SetQuickAccesButton(int index, const std::string& value);
    std::string Gen_QuickAccessButtons() const;
    void SetGen_QuickAccessButtons(const std::string& text);

    std::int32_t Man_MP3ConversionBitrate() const { return FMan_MP3ConversionBitrate; }
    void SetMan_MP3ConversionBitrate(std::int32_t value);
    // The earlier product's projects folder when none is stored.
    std::string Man_DefaultProjectLocation() const;
    void SetMan_DefaultProjectLocation(const std::string& value) {
        FMan_DefaultProjectLocation = value;
    }
    // "DVD+R SL (DVD-5)" when none is stored.
    std::string Man_DefaultTargetDiscType() const;
    void SetMan_DefaultTargetDiscType(const std::string& value) {
        FMan_DefaultTargetDiscType = value;
    }

    // The shared folder of the MP3 conversions (not created here).
    const std::string& MP3TemporaryFolder();
    // Makes `base_name` a unique image-file name in a folder with more than `min_size` free
    // bytes: the configured temporary folder, else the shared data folder, else the current
    // folder. False when none has the room (`base_name` is then the bare name).
    bool BuildTempFileName(std::string& base_name, std::int64_t min_size);
    // The speed of `speeds` (highest first) nearest to `desired`, the lower of two equally
    // near; `index` receives its position. 0 with index -1 for an empty list.
    static float GetNearestFloatWritingSpeed(std::span<const float> speeds, float desired,
                                             int& index);

    bool Man_UseSIC = false;
    std::int32_t Man_DefaultProjectType = 0;
    bool Fennock_CloseOnProgramLaunch = true;
    bool Be_EnableMultiInstance = false;
    bool Be_DoNotCloseOnCompletion = true;
    bool Be_EjectDisc = false;
    bool Be_VerifyMedia = false;
    bool Be_AdvancedUser = false;
    bool Be_ShowDetails = false;
    TPoint Be_DefaultSize; // a record: neither stored nor loaded
    bool Be_AlwaysOnTop = false;
    bool Be_PromptToEditLabel = false;
    std::int32_t Be_DiscLabelMode = 4;
    std::string Be_FixedDiscLabel = "MY_BACKUP";
    bool Be_WarnOnFileChange = true;
    bool Be_IncludeSystemFiles = false;
    bool Be_IncludeHiddenFiles = true;
    bool Be_AlwaysUsePathName = false;
    bool Be_PreservePathName = false;
    bool Be_IncludeIsoFs = true;
    bool Be_IncludeJolietFs = true;
    bool Be_IncludeUdfFs = false;
    bool Be_IncludeCGMS = false;
    bool Be_IncludeIsoFsFileVersion = false;
    bool Be_AutoEraseRW = false;
    bool Be_SlowRWErase = false;
    bool Be_SaveLogFile = true;
    bool Be_IncrementalLogSave = true;
    std::string Be_LogFileName;
    std::int32_t Be_MaxLogLines = 0;
    bool Be_AskForAnotherCopy = false;
    bool Be_AutoTempFolder = true;
    std::string Be_DefaultTempFolder;
    bool Be_CacheAllFiles = false;
    bool Be_CacheNetworkFiles = true;
    bool Be_CacheRemovableMediaFiles = true;
    bool Be_CacheSmallFiles = true;
    std::int64_t Be_SmallBelowSize = 8;
    bool Be_WarnRestrictedProcess = false;
    bool Be_UseMultisession = false;
    bool Be_EraseRwBeforeMultisession = true;
    TMultisessionPolicy Be_MsBehaviour = MSP_ASK;
    bool Ms_ImportPreviousSession = true;
    bool Be_KeepPreviousSessionVolumeName = true;
    TDuplicateDirBehaviour Be_DuplicateDirBehaviour = DDB_OVERRIDE;
    TDuplicateFileBehaviour Be_DuplicateFileBehaviour = DFB_OVERRIDE;
    bool Be_UseCompressionFilter = true;
    bool Be_RemoveAudioGap = true;
    std::int32_t Be_CompressionLevel = -18;
    std::int32_t Be_ShellAudioTolerance = 50;
    std::string Be_SampleSound;
    bool Man_ContinuousAudioPlay = false;
    char Be_DefaultDataWriter = 0; // drive letters of the default writers; 0 for none
    char Be_DefaultVideoWriter = 0;
    char Be_DefaultAudioWriter = 0;
    float Be_TargetCdFloatingSpeed = 8.0f;
    float Be_TargetDvdFloatingSpeed = 4.0f;
    float Be_TargetBdFloatingSpeed = 2.0f;
    bool Be_ShowWriterSelectionDialog = false;
    bool Be_AddISODestination = false;
    bool Be_AllowMultisessionWithDVDMinusR = false;
    bool Be_HdBurn = false;
    bool Be_Sao = true;
    bool Be_WriteAsDvdRom = false;
    bool Be_AllowMediaStats = true;
    std::int32_t Sapp_CurrentPage = 0;
    bool Man_UseFileDepot = false;
    std::string Man_DefaultFileImportLocation;
    std::string Man_DefaultISOLocation;
    std::string Man_DefaultDVDVideoLocation;
    std::string Man_DefaultBDVideoLocation;
    TAlign Man_FileExplorerAlign = alRight;
    bool Man_ManagePlugins = false;

private:
    std::uint32_t FWM_NOTIFYQVCDSETTINGCHANGE = 0;
    std::vector<std::string> FMan_QuickAccessButtonList;
    bool FChanged = false;
    std::string FMP3TemporaryFolder;
    std::int32_t FMan_MP3ConversionBitrate = 1;
    std::string FMan_DefaultProjectLocation;
    std::string FMan_DefaultTargetDiscType;
};

// The settings change notification of the product family.
inline constexpr std::string_view kSettingsChangedNotification = "DUVA_SETTINGS_HAS_CHANGED";

} // namespace pelvor
