/*
 * Ties the program's settings to stored names and defaults through one property table, and adds
 * the defaults that must be worked out at run time, the quick-access button list, a place for
 * temporary images and the choice of a writing speed. The constructor sets the defaults and then
 * loads the stored values. FChanged is the shared mark of a change: the flagged table entries
 * refer to it, BuildTempFileName can raise it, and Save and NotifyChange clear it. Some settings
 * are stored empty and get their real default only when read.
 */
#include "foundation/pelvor_settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "foundation/drive_helpers.h"
#include "foundation/format.h"
#include "foundation/long_path_files.h"
#include "foundation/path_names.h"
#include "foundation/sibling_programs.h"
#include "foundation/system_folders.h"
#include "platform/notification_bus.h"
#include "platform/user_folders.h"

namespace pelvor {
namespace {

constexpr const char* kDefaultQuickAccessButtons =
    "Act_AddFiles, Act_AddFolder, Act_SaveProject, Act_OpenProject, Act_GeneralSettings, "
    "Act_StartWrite";
constexpr const char* kDefaultTargetDiscType = "DVD+R SL (DVD-5)";

// Commas and blanks both separate, and empty pieces are skipped, so "a, b,,c" gives a, b and c. A
// name therefore cannot contain a blank.
std::vector<std::string> SplitNames(std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // Runs one position past the end, so that the end of the text closes the last name as a
    // separator would.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',' && text[i] != ' ') continue;
        if (i > start) names.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    return names;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    // The comma depends on there being text already, not on the position in the list. An empty
    // name between others leaves ",,", which SplitNames skips when it reads the text back.
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

// "mmddyyyy_hhnnss_zzz" of the local time.
std::string LocalTimeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same clock reading as the seconds, so both parts of the stamp describe one
    // moment.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    // Fills the caller's own struct, where plain localtime would hand out one shared by all
    // threads.
    localtime_r(&seconds, &local);
    // tm counts months from 0 and years from 1900, so tm_mon 0 and tm_year 100 print as "01" and
    // "2000".
    return Format("%.2d%.2d%.4d_%.2d%.2d%.2d_%.3d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, millis);
}

bool HasRoom(const std::string& folder, std::int64_t min_size) {
    // An exact fit is not enough: more than min_size bytes must be free. The cast keeps the
    // comparison signed, so a negative min_size does not turn into a huge number.
    return static_cast<std::int64_t>(GetDiskFree(folder)) > min_size;
}

} // namespace

TPelvorSettings::TPelvorSettings(std::string full_registry_path)
    : TZelSettings(std::move(full_registry_path)),
      FWM_NOTIFYQVCDSETTINGCHANGE(platform::RegisterNotification(kSettingsChangedNotification)) {
    // Has to come before the load, since it assigns Be_LogFileName and would overwrite a stored
    // value. The class name is spelled out because a constructor does not reach the overrides of a
    // class derived from this one.
    TPelvorSettings::SetDefaults();
    LoadFromRegistry();
}

const PropertyTable& TPelvorSettings::Table() {
    using S = TPelvorSettings;
    // A pointer to the member, not to one object's flag, so that a single static table can serve
    // all objects of the class.
    const auto F = &S::FChanged;
    // Built once, on the first call. Entries with a setter go through a getter and setter pair,
    // the others straight to a member. An empty default for Man_DefaultProjectLocation or
    // Man_DefaultTargetDiscType is deliberate here: their getters put the real one in its place.
    // The base class's table is handed over at the end.
    static const PropertyTable table(
        "TPelvorSettings",
        {
            FlaggedProp("Man_UseSIC", &S::Man_UseSIC, F, false),
            Prop("Man_DefaultProjectType", &S::Man_DefaultProjectType, 0),
            Prop("Gen_QuickAccessButtons", &S::Gen_QuickAccessButtons,
                 &S::SetGen_QuickAccessButtons, kDefaultQuickAccessButtons),
            Prop("Fennock_CloseOnProgramLaunch", &S::Fennock_CloseOnProgramLaunch, true),
            FlaggedProp("Be_EnableMultiInstance", &S::Be_EnableMultiInstance, F, false),
            FlaggedProp("Be_DoNotCloseOnCompletion", &S::Be_DoNotCloseOnCompletion, F, true),
            FlaggedProp("Be_EjectDisc", &S::Be_EjectDisc, F, false),
            FlaggedProp("Be_VerifyMedia", &S::Be_VerifyMedia, F, false),
            FlaggedProp("Be_AdvancedUser", &S::Be_AdvancedUser, F, false),
            FlaggedProp("Be_ShowDetails", &S::Be_ShowDetails, F, false),
            Prop("Be_AlwaysOnTop", &S::Be_AlwaysOnTop, false),
            FlaggedProp("Be_PromptToEditLabel", &S::Be_PromptToEditLabel, F, false),
            FlaggedProp("Be_DiscLabelMode", &S::Be_DiscLabelMode, F, 4),
            FlaggedProp("Be_FixedDiscLabel", &S::Be_FixedDiscLabel, F, "MY_BACKUP"),
            FlaggedProp("Be_WarnOnFileChange", &S::Be_WarnOnFileChange, F, true),
            FlaggedProp("Be_IncludeSystemFiles", &S::Be_IncludeSystemFiles, F, false),
            FlaggedProp("Be_IncludeHiddenFiles", &S::Be_IncludeHiddenFiles, F, true),
            FlaggedProp("Be_AlwaysUsePathName", &S::Be_AlwaysUsePathName, F, false),
            FlaggedProp("Be_PreservePathName", &S::Be_PreservePathName, F, false),
            FlaggedProp("Be_IncludeIsoFs", &S::Be_IncludeIsoFs, F, true),
            FlaggedProp("Be_IncludeJolietFs", &S::Be_IncludeJolietFs, F, true),
            FlaggedProp("Be_IncludeUdfFs", &S::Be_IncludeUdfFs, F, false),
            FlaggedProp("Be_IncludeCGMS", &S::Be_IncludeCGMS, F, false),
            FlaggedProp("Be_IncludeIsoFsFileVersion", &S::Be_IncludeIsoFsFileVersion, F, false),
            FlaggedProp("Be_AutoEraseRW", &S::Be_AutoEraseRW, F, false),
            FlaggedProp("Be_SlowRWErase", &S::Be_SlowRWErase, F, false),
            FlaggedProp("Be_SaveLogFile", &S::Be_SaveLogFile, F, true),
            FlaggedProp("Be_IncrementalLogSave", &S::Be_IncrementalLogSave, F, true),
            Prop("Be_LogFileName", &S::Be_LogFileName), // its default depends on the user
            FlaggedProp("Be_MaxLogLines", &S::Be_MaxLogLines, F, 0),
            FlaggedProp("Be_AskForAnotherCopy", &S::Be_AskForAnotherCopy, F, false),
            FlaggedProp("Be_AutoTempFolder", &S::Be_AutoTempFolder, F, true),
            FlaggedProp("Be_DefaultTempFolder", &S::Be_DefaultTempFolder, F, ""),
            FlaggedProp("Be_CacheAllFiles", &S::Be_CacheAllFiles, F, false),
            FlaggedProp("Be_CacheNetworkFiles", &S::Be_CacheNetworkFiles, F, true),
            FlaggedProp("Be_CacheRemovableMediaFiles", &S::Be_CacheRemovableMediaFiles, F, true),
            FlaggedProp("Be_CacheSmallFiles", &S::Be_CacheSmallFiles, F, true),
            FlaggedProp("Be_SmallBelowSize", &S::Be_SmallBelowSize, F, 8),
            FlaggedProp("Be_WarnRestrictedProcess", &S::Be_WarnRestrictedProcess, F, false),
            FlaggedProp("Be_UseMultisession", &S::Be_UseMultisession, F, false),
            FlaggedProp("Be_EraseRwBeforeMultisession", &S::Be_EraseRwBeforeMultisession, F, true),
            FlaggedProp("Be_MsBehaviour", &S::Be_MsBehaviour, F, MSP_ASK),
            FlaggedProp("Ms_ImportPreviousSession", &S::Ms_ImportPreviousSession, F, true),
            FlaggedProp("Be_KeepPreviousSessionVolumeName", &S::Be_KeepPreviousSessionVolumeName, F,
                        true),
            FlaggedProp("Be_DuplicateDirBehaviour", &S::Be_DuplicateDirBehaviour, F, DDB_OVERRIDE),
            FlaggedProp("Be_DuplicateFileBehaviour", &S::Be_DuplicateFileBehaviour, F,
                        DFB_OVERRIDE),
            FlaggedProp("Be_UseCompressionFilter", &S::Be_UseCompressionFilter, F, true),
            FlaggedProp("Be_RemoveAudioGap", &S::Be_RemoveAudioGap, F, true),
            FlaggedProp("Be_CompressionLevel", &S::Be_CompressionLevel, F, -18),
            FlaggedProp("Be_ShellAudioTolerance", &S::Be_ShellAudioTolerance, F, 50),
            FlaggedProp("Be_SampleSound", &S::Be_SampleSound, F, ""),
            FlaggedProp("Man_ContinuousAudioPlay", &S::Man_ContinuousAudioPlay, F, false),
            Prop("Man_MP3ConversionBitrate", &S::Man_MP3ConversionBitrate,
                 &S::SetMan_MP3ConversionBitrate, 1),
            FlaggedProp("Be_DefaultDataWriter", &S::Be_DefaultDataWriter, F, '\0'),
            FlaggedProp("Be_DefaultVideoWriter", &S::Be_DefaultVideoWriter, F, '\0'),
            FlaggedProp("Be_DefaultAudioWriter", &S::Be_DefaultAudioWriter, F, '\0'),
            FlaggedProp("Be_TargetCdFloatingSpeed", &S::Be_TargetCdFloatingSpeed, F, 8.0f),
            FlaggedProp("Be_TargetDvdFloatingSpeed", &S::Be_TargetDvdFloatingSpeed, F, 4.0f),
            FlaggedProp("Be_TargetBdFloatingSpeed", &S::Be_TargetBdFloatingSpeed, F, 2.0f),
            Prop("Be_ShowWriterSelectionDialog", &S::Be_ShowWriterSelectionDialog, false),
            Prop("Be_AddISODestination", &S::Be_AddISODestination, false),
            Prop("Be_AllowMultisessionWithDVDMinusR", &S::Be_AllowMultisessionWithDVDMinusR, false),
            FlaggedProp("Be_HdBurn", &S::Be_HdBurn, F, false),
            FlaggedProp("Be_Sao", &S::Be_Sao, F, true),
            FlaggedProp("Be_WriteAsDvdRom", &S::Be_WriteAsDvdRom, F, false),
            FlaggedProp("Be_AllowMediaStats", &S::Be_AllowMediaStats, F, true),
            FlaggedProp("Sapp_CurrentPage", &S::Sapp_CurrentPage, F, 0),
            Prop("Man_UseFileDepot", &S::Man_UseFileDepot, false),
            Prop("Man_DefaultProjectLocation", &S::Man_DefaultProjectLocation,
                 &S::SetMan_DefaultProjectLocation, ""),
            Prop("Man_DefaultFileImportLocation", &S::Man_DefaultFileImportLocation, ""),
            Prop("Man_DefaultISOLocation", &S::Man_DefaultISOLocation, ""),
            Prop("Man_DefaultDVDVideoLocation", &S::Man_DefaultDVDVideoLocation, ""),
            Prop("Man_DefaultBDVideoLocation", &S::Man_DefaultBDVideoLocation, ""),
            Prop("Man_DefaultTargetDiscType", &S::Man_DefaultTargetDiscType,
                 &S::SetMan_DefaultTargetDiscType, ""),
            Prop("Man_FileExplorerAlign", &S::Man_FileExplorerAlign, alRight),
            Prop("Man_ManagePlugins", &S::Man_ManagePlugins, false),
        },
        &TZelSettings::Table());
    return table;
}

void TPelvorSettings::SetDefaults() {
    TZelSettings::SetDefaults();
    // Built from a folder known only at run time, so it cannot be a constant in the table. It
    // follows the base call so that nothing done there can replace it.
    Be_LogFileName = IncludeBackslash(GetAppDataFolder()) + "Zel/Pelvor.log";
}

bool TPelvorSettings::Save() {
    FChanged = false;
    return SaveToRegistry();
}

void TPelvorSettings::NotifyChange() {
    // Uses the same name the constructor registers. The flag is cleared only afterwards, so a
    // listener called during the broadcast still finds FChanged as it was.
    platform::BroadcastNotification(kSettingsChangedNotification);
    FChanged = false;
}

std::string TPelvorSettings::GetQuickAccesButton(int index) {
    // Reading can change the object: an empty list is filled with the default buttons and kept.
    if (FMan_QuickAccessButtonList.empty())
        FMan_QuickAccessButtonList = SplitNames(kDefaultQuickAccessButtons);
    // An index outside the list gives an empty text, where SetQuickAccesButton throws.
    if (index < 0 || static_cast<std::size_t>(index) >= FMan_QuickAccessButtonList.size())
        return {};
    return FMan_QuickAccessButtonList[static_cast<std::size_t>(index)];
}

void TPelvorSettings::SetQuickAccesButton(int index, const std::string& value) {
    // An empty list is not filled with the defaults here, so while it is empty every index throws,
    // 0 included.
    if (index < 0 || static_cast<std::size_t>(index) >= FMan_QuickAccessButtonList.size())
        throw std::out_of_range(Format("List index out of bounds (%d)", index));
    FMan_QuickAccessButtonList[static_cast<std::size_t>(index)] = value;
}

std::string TPelvorSettings::Gen_QuickAccessButtons() const {
    // Being const, this works out the defaults without keeping them. Going through SplitNames and
    // JoinNames gives them the same form as a list that was set: commas without blanks.
    if (FMan_QuickAccessButtonList.empty())
        return JoinNames(SplitNames(kDefaultQuickAccessButtons));
    return JoinNames(FMan_QuickAccessButtonList);
}

void TPelvorSettings::SetGen_QuickAccessButtons(const std::string& text) {
    // A text with no names in it empties the list, which makes the defaults come back at the next
    // read.
    FMan_QuickAccessButtonList = SplitNames(text);
}

void TPelvorSettings::SetMan_MP3ConversionBitrate(std::int32_t value) {
    // Negative values become 0; there is no upper limit.
    FMan_MP3ConversionBitrate = std::max(value, 0);
}

// Without an earlier product the projects go to the user's documents, never to a folder at
// the root that nobody chose.
std::string TPelvorSettings::Man_DefaultProjectLocation() const {
    // A folder that was set is returned as it stands. Otherwise "Projects/" is added to the
    // earlier product's folder or, failing that, to the documents folder. The result is not
    // stored, so it is worked out again on each call.
    if (!FMan_DefaultProjectLocation.empty()) return FMan_DefaultProjectLocation;
    std::string base = PreviousProductInstallDir();
    if (base.empty()) base = platform::DocumentsFolder().string();
    return IncludeBackslash(base) + "Projects/";
}

std::string TPelvorSettings::Man_DefaultTargetDiscType() const {
    // Empty means that no type was chosen, so the stored value stays empty while the default is in
    // use.
    return FMan_DefaultTargetDiscType.empty() ? kDefaultTargetDiscType : FMan_DefaultTargetDiscType;
}

const std::string& TPelvorSettings::MP3TemporaryFolder() {
    // Worked out on the first call and kept in the member, because the function returns a
    // reference to it. The folder is only named here, not created.
    if (FMP3TemporaryFolder.empty())
        FMP3TemporaryFolder = IncludeBackslash(GetCommonAppDataFolder()) + "Zel/MP3Temp";
    return FMP3TemporaryFolder;
}

// Turns `base_name` into the full path of a temporary image and answers whether its folder has
// more than `min_size` bytes free. Unless a fixed folder is in force, it tries the default
// temporary folder or the common one, then the current folder, and remembers the one it took. The
// name is rewritten before any test, so a caller that wants to try again after false needs to have
// kept the original.
bool TPelvorSettings::BuildTempFileName(std::string& base_name, std::int64_t min_size) {
    // Any folder in the given name is dropped: "/x/disc" becomes "disc_", the time stamp and
    // ".iso". The milliseconds in the stamp keep names made shortly after one another apart.
    base_name = SafeWideFormat("%s_%s.iso", FileNamePart(base_name), LocalTimeStamp());
    // With the automatic choice off, a folder that was set is the only candidate: it is not
    // created when missing, and no other is tried when it is full.
    if (!Be_AutoTempFolder && !Be_DefaultTempFolder.empty()) {
        base_name = IncludeBackslash(Be_DefaultTempFolder) + base_name;
        return HasRoom(Be_DefaultTempFolder, min_size);
    }
    // An empty Be_DefaultTempFolder is not a folder either, so it leads to the common one as well.
    const std::string folder = DirectoryExistsLong(Be_DefaultTempFolder)
                                   ? IncludeBackslash(Be_DefaultTempFolder)
                                   : IncludeBackslash(GetCommonAppDataFolder()) + "Zel";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The error code is tested, not the result of create_directories, which is also false when the
    // folder was already there.
    if (!error && DirectoryExistsLong(folder) && HasRoom(folder, min_size)) {
        // Compared before the assignment, or the difference would be lost. The texts must match
        // exactly: "/tmp" differs from "/tmp/", so the first call that adds the separator raises
        // the flag and later ones do not.
        if (Be_DefaultTempFolder != folder) FChanged = true;
        Be_DefaultTempFolder = folder;
        base_name = IncludeBackslash(folder) + base_name;
        return true;
    }
    // Linux has no drive letters to try after the current folder.
    const std::string current = std::filesystem::current_path(error).string();
    // `error` now belongs to current_path, which clears it on success, so a failure to create the
    // folder above no longer counts.
    if (!error && HasRoom(current, min_size)) {
        base_name = IncludeBackslash(current) + base_name;
        Be_DefaultTempFolder = current;
        return true;
    }
    return false;
}

// Expects the speeds in falling order, fastest first. `index` receives the position of the speed
// returned, or -1 together with a speed of 0 when the list is empty.
float TPelvorSettings::GetNearestFloatWritingSpeed(std::span<const float> speeds, float desired,
                                                   int& index) {
    index = -1;
    if (speeds.empty()) return 0;
    const int last = static_cast<int>(speeds.size()) - 1;
    // A wish beyond either end of the list gets that end, so the search below deals only with
    // values inside the range.
    if (desired > speeds.front()) {
        index = 0;
    } else if (desired < speeds.back()) {
        index = last;
    } else {
        index = 0;
        // In a falling list the distance shrinks up to the nearest speed and then grows, so the
        // search can stop at the first entry that is nearer than its successor. With 16, 8, 4 and
        // a wish of 7, 16 is passed over (9 against 1) and 8 is taken (1 against 3).
        for (int i = 0; i < last; ++i) {
            const float here = speeds[static_cast<std::size_t>(i)] - desired;
            const float next = speeds[static_cast<std::size_t>(i) + 1] - desired;
            // The test for 0 settles an exact match at once, so of two equal speeds the first is
            // chosen.
            if (std::fabs(here) < std::fabs(next) || here == 0) {
                index = i;
                break;
            }
            // The next speed is at least as near, so a tie goes to the slower one: a wish of 6
            // between 8 and 4 gives 4. After the last round this leaves the last entry chosen.
            index = i + 1;
        }
    }
    return speeds[static_cast<std::size_t>(index)];
}

} // namespace pelvor
