/*
 * Exercises TPelvorSettings against a registry hive, settings files and sound files kept under the
 * fixture's folder. Constructing the object loads the stored values, fills in defaults and writes
 * the result back, so tests prepare the registry first and then read the hive to see what was
 * stored. Later tests cover the change flag, sound events, writing speeds, temporary names, file
 * stores, copying between objects and the change broadcast. Several of them depend on the order of
 * these steps.
 */
#include "foundation/pelvor_settings.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "platform/notification_bus.h"
#include "platform/registry.h"
#include "settings_environment.h"

namespace pelvor::test {
namespace pelvor_settings_test {

using platform::RegValueData;
// The hive lookups take this path as it is, while the TRegistry calls put a backslash in front of
// it.
constexpr const char* kKey = "Software\\Zel\\Pelvor\\5.0";

class PelvorSettingsTest : public SettingsEnvironment {
protected:
    // Loads the hive from disk on each call, so it shows what had been saved by then and not what
    // a settings object holds in memory. Call it after the step whose result is to be checked.
    platform::HiveData UserHive() const {
        return platform::HiveFile(dir_ / "config" / "user.hive").Load();
    }
    // Puts raw values under the settings key, creating it if needed, so that the next
    // TPelvorSettings finds them when it loads. A failed assertion leaves only this function: the
    // callback is not run, but the calling test goes on.
    void WriteUser(const std::function<void(platform::TRegistry&)>& write) const {
        platform::TRegistry registry(platform::RegistryHive::CurrentUser);
        ASSERT_TRUE(registry.OpenKey(std::string("\\") + kKey, true));
        write(registry);
    }
};

// These helpers fix the form of a value as well as its content, because the same number can be
// stored as text, as a DWORD or as binary data.
RegValueData Text(const char* text) {
    return std::string(text);
}
RegValueData Dword(std::uint32_t value) {
    return value;
}
// Builds a little-endian 80-bit extended float whose low seven bytes are zero. Bytes 8 and 9 hold
// the sign and exponent, and byte 7 is the top of the mantissa with its explicit leading 1. For
// 0x80, 0x02, 0x40 the exponent is 0x4002 - 0x3FFF = 3 and the mantissa is 1.0, which gives 8.
RegValueData Extended(std::uint8_t b7, std::uint8_t b8, std::uint8_t b9) {
    return std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, b7, b8, b9};
}

TEST_F(PelvorSettingsTest, FreshProfileStoresEveryDefaultInItsForm) {
    // The default project location expected below lies in this folder, so the folder is made
    // before the constructor works out the defaults.
    std::filesystem::create_directories(dir_ / "programs" / "Zel" / "Tarvel");
    TPelvorSettings settings;
    const platform::HiveData hive = UserHive();
    // Booleans are stored as the words TRUE and FALSE and not as DWORDs, so the two lists need
    // names only.
    const char* const kTrue[] = {"Fennock_CloseOnProgramLaunch",
                                 "Be_DoNotCloseOnCompletion",
                                 "Be_WarnOnFileChange",
                                 "Be_IncludeHiddenFiles",
                                 "Be_IncludeIsoFs",
                                 "Be_IncludeJolietFs",
                                 "Be_SaveLogFile",
                                 "Be_IncrementalLogSave",
                                 "Be_AutoTempFolder",
                                 "Be_CacheNetworkFiles",
                                 "Be_CacheRemovableMediaFiles",
                                 "Be_CacheSmallFiles",
                                 "Be_EraseRwBeforeMultisession",
                                 "Ms_ImportPreviousSession",
                                 "Be_KeepPreviousSessionVolumeName",
                                 "Be_UseCompressionFilter",
                                 "Be_RemoveAudioGap",
                                 "Be_Sao",
                                 "Be_AllowMediaStats"};
    const char* const kFalse[] = {"PlaySoundEvents",
                                  "Man_UseSIC",
                                  "Be_EnableMultiInstance",
                                  "Be_EjectDisc",
                                  "Be_VerifyMedia",
                                  "Be_AdvancedUser",
                                  "Be_ShowDetails",
                                  "Be_AlwaysOnTop",
                                  "Be_PromptToEditLabel",
                                  "Be_IncludeSystemFiles",
                                  "Be_AlwaysUsePathName",
                                  "Be_PreservePathName",
                                  "Be_IncludeUdfFs",
                                  "Be_IncludeCGMS",
                                  "Be_IncludeIsoFsFileVersion",
                                  "Be_AutoEraseRW",
                                  "Be_SlowRWErase",
                                  "Be_AskForAnotherCopy",
                                  "Be_CacheAllFiles",
                                  "Be_WarnRestrictedProcess",
                                  "Be_UseMultisession",
                                  "Man_ContinuousAudioPlay",
                                  "Be_ShowWriterSelectionDialog",
                                  "Be_AddISODestination",
                                  "Be_AllowMultisessionWithDVDMinusR",
                                  "Be_HdBurn",
                                  "Be_WriteAsDvdRom",
                                  "Man_UseFileDepot",
                                  "Man_ManagePlugins"};
    const std::string sounds = (dir_ / "programs" / "Zel" / "Common" / "Sounds").string() + "/";
    // The form follows the property and not the look of its value: Be_SmallBelowSize is a number
    // kept as text, enumerations are kept by name, and the speeds are extended floats. A negative
    // integer is stored as its 32-bit pattern, so 0xFFFFFFEE is -18.
    const std::vector<std::pair<const char*, RegValueData>> others = {
        {"Man_DefaultProjectType", Dword(0)},
        {"Gen_QuickAccessButtons",
         Text("Act_AddFiles,Act_AddFolder,Act_SaveProject,Act_OpenProject,"
              "Act_GeneralSettings,Act_StartWrite")},
        {"Be_DiscLabelMode", Dword(4)},
        {"Be_FixedDiscLabel", Text("MY_BACKUP")},
        {"Be_LogFileName", std::string((dir_ / "data" / "Zel" / "Pelvor.log").string())},
        {"Be_MaxLogLines", Dword(0)},
        {"Be_DefaultTempFolder", Text("")},
        {"Be_SmallBelowSize", Text("8")},
        {"Be_MsBehaviour", Text("MSP_ASK")},
        {"Be_DuplicateDirBehaviour", Text("DDB_OVERRIDE")},
        {"Be_DuplicateFileBehaviour", Text("DFB_OVERRIDE")},
        {"Be_CompressionLevel", Dword(0xFFFFFFEE)},
        {"Be_ShellAudioTolerance", Dword(50)},
        {"Be_SampleSound", Text("")},
        {"Man_MP3ConversionBitrate", Dword(1)},
        {"Be_DefaultDataWriter", Dword(0)},
        {"Be_DefaultVideoWriter", Dword(0)},
        {"Be_DefaultAudioWriter", Dword(0)},
        {"Be_TargetCdFloatingSpeed", Extended(0x80, 0x02, 0x40)},
        {"Be_TargetDvdFloatingSpeed", Extended(0x80, 0x01, 0x40)},
        {"Be_TargetBdFloatingSpeed", Extended(0x80, 0x00, 0x40)},
        {"Sapp_CurrentPage", Dword(0)},
        {"Man_DefaultProjectLocation",
         std::string((dir_ / "programs" / "Zel" / "Tarvel" / "Projects").string() + "/")},
        {"Man_DefaultFileImportLocation", Text("")},
        {"Man_DefaultISOLocation", Text("")},
        {"Man_DefaultDVDVideoLocation", Text("")},
        {"Man_DefaultBDVideoLocation", Text("")},
        {"Man_DefaultTargetDiscType", Text("DVD+R SL (DVD-5)")},
        {"Man_FileExplorerAlign", Text("alRight")},
        {"OnNewVersion_EventFile", sounds + "OnNewVersion_0409.ogg"},
        {"OnOperationComplete_EventFile", sounds + "OnOperationComplete_0409.ogg"},
        {"OnProblem_EventFile", sounds + "OnProblemDetected_0409.ogg"},
        {"OnQuestion_EventFile", sounds + "OnQuestion_0409.ogg"},
        {"OnWritableMediaRequired_EventFile", sounds + "OnWritableMediaRequired_0409.ogg"},
    };
    std::vector<std::pair<std::string, RegValueData>> expected;
    for (const char* name : kTrue)
        expected.emplace_back(name, Text("TRUE"));
    for (const char* name : kFalse)
        expected.emplace_back(name, Text("FALSE"));
    for (const auto& [name, value] : others)
        expected.emplace_back(name, value);

    // 19 true, 29 false and 34 other values make 82. A new stored property has to be added to a
    // list here and to this total, and to the line count in ConfigurationAsText.
    EXPECT_EQ(expected.size(), 82u);
    // The loop below finds missing or wrong values; the equal count also rules out extra ones
    // under the key.
    EXPECT_EQ(hive.ValueNames(kKey).size(), expected.size());
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        const RegValueData* stored = hive.FindValue(kKey, name);
        // Stops the test here, because the next line dereferences the pointer.
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(*stored, value);
    }
    EXPECT_EQ(hive.FindValue(kKey, "Be_DefaultSize"), nullptr);
}

// A value of the wrong form must not end the load: its property keeps the default, and properties
// read after it still get their stored values. The constructor then saves, which replaces the two
// bad entries with defaults in their proper form and leaves the good ones as they were.
TEST_F(PelvorSettingsTest, BadStoredValueIsSkippedAndTheOthersSurviveTheSave) {
    WriteUser([](platform::TRegistry& r) {
        r.WriteInteger("Man_UseSIC", 1);          // a DWORD where "TRUE"/"FALSE" belongs
        r.WriteString("Be_DiscLabelMode", "two"); // text where a DWORD belongs
        r.WriteString("Be_Sao", "FALSE");         // declared after both
        r.WriteString("Man_FileExplorerAlign", "alTop");
    });
    TPelvorSettings settings;
    EXPECT_FALSE(settings.Be_Sao);
    EXPECT_EQ(settings.Man_FileExplorerAlign, alTop);
    EXPECT_FALSE(settings.Man_UseSIC);
    EXPECT_EQ(settings.Be_DiscLabelMode, 4);
    const platform::HiveData hive = UserHive();
    EXPECT_EQ(*hive.FindValue(kKey, "Be_Sao"), Text("FALSE"));
    EXPECT_EQ(*hive.FindValue(kKey, "Man_FileExplorerAlign"), Text("alTop"));
    EXPECT_EQ(*hive.FindValue(kKey, "Man_UseSIC"), Text("FALSE"));
    EXPECT_EQ(*hive.FindValue(kKey, "Be_DiscLabelMode"), Dword(4));
    EXPECT_TRUE(settings.LoadFromRegistry()); // rewritten: nothing bad is left
}

// Being a first timer depends on whether the key exists at the moment of the call, not on a flag
// kept in the object. That is why deleting the key through a separate TRegistry changes the
// answer, and why loading, which stores the defaults again, changes it back.
TEST_F(PelvorSettingsTest, FirstTimerUntilTheKeyIsSaved) {
    {
        // The inner scope closes this registry object before the settings are constructed.
        platform::TRegistry registry(platform::RegistryHive::CurrentUser);
        EXPECT_FALSE(registry.KeyExists(std::string("\\") + kKey));
    }
    TPelvorSettings settings;
    EXPECT_FALSE(settings.IsFirstTimer());
    platform::TRegistry registry(platform::RegistryHive::CurrentUser);
    registry.DeleteKey(std::string("\\") + kKey);
    EXPECT_TRUE(settings.IsFirstTimer());
    EXPECT_TRUE(settings.LoadFromRegistry());
    EXPECT_FALSE(settings.IsFirstTimer());
}

// Loading is more lenient than saving. Here yes counts as true and enumeration names match in any
// case, while a bitrate of -3 is read as 0, and that 0 is what the save writes back.
TEST_F(PelvorSettingsTest, ReadsWhatTheOtherProgramsWrote) {
    WriteUser([](platform::TRegistry& r) {
        r.WriteString("Man_UseSIC", "yes");
        r.WriteString("Be_MsBehaviour", "msp_writeandclose");
        r.WriteInteger("Man_MP3ConversionBitrate", 0xFFFFFFFD); // -3
        r.WriteInteger("Be_DefaultDataWriter", 'E');
        r.WriteString("Be_SmallBelowSize", "4096");
        // The exponent is 3 as for a speed of 8, but 0xC0 sets the next mantissa bit too, so the
        // value is 1.5 * 8.
        r.WriteBinary("Be_TargetCdFloatingSpeed", {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x02, 0x40}); // 12
        // Both spaces and commas separate entries, and empty ones are dropped, so this text holds
        // three buttons at indexes 0 to 2.
        r.WriteString("Gen_QuickAccessButtons", "Act_A Act_B,,Act_C");
    });
    TPelvorSettings settings;
    EXPECT_TRUE(settings.Man_UseSIC);
    EXPECT_EQ(settings.Be_MsBehaviour, MSP_WRITEANDCLOSE);
    EXPECT_EQ(settings.Man_MP3ConversionBitrate(), 0);
    EXPECT_EQ(settings.Be_DefaultDataWriter, 'E');
    EXPECT_EQ(settings.Be_SmallBelowSize, 4096);
    EXPECT_EQ(settings.Be_TargetCdFloatingSpeed, 12.0f);
    EXPECT_EQ(settings.Gen_QuickAccessButtons(), "Act_A,Act_B,Act_C");
    EXPECT_EQ(settings.GetQuickAccesButton(2), "Act_C");
    EXPECT_EQ(settings.GetQuickAccesButton(3), "");
    EXPECT_EQ(*UserHive().FindValue(kKey, "Man_MP3ConversionBitrate"), Dword(0));
}

// Reading outside the list gives an empty string, but writing outside it throws, so an entry
// cannot be appended by index. The default list has six entries, which makes 5 the last valid
// index. Setting an empty list brings the defaults back.
TEST_F(PelvorSettingsTest, QuickAccessList) {
    TPelvorSettings settings;
    EXPECT_EQ(settings.GetQuickAccesButton(0), "Act_AddFiles");
    EXPECT_EQ(settings.GetQuickAccesButton(5), "Act_StartWrite");
    EXPECT_EQ(settings.GetQuickAccesButton(6), "");
    EXPECT_EQ(settings.GetQuickAccesButton(-1), "");
    settings.SetQuickAccesButton(5, "Act_Burn");
    EXPECT_EQ(settings.GetQuickAccesButton(5), "Act_Burn");
    EXPECT_THROW(settings.SetQuickAccesButton(6, "x"), std::out_of_range);
    settings.SetGen_QuickAccessButtons("");
    EXPECT_EQ(settings.GetQuickAccesButton(0), "Act_AddFiles");
}

TEST_F(PelvorSettingsTest, ChangeFlagRisesOnlyWithADifferentValue) {
    TPelvorSettings settings;
    // Saving clears the flag, so the checks below do not depend on the state the constructor left.
    settings.Save();
    const PropertyInfo* eject = settings.PublishedProperties().Find("Be_EjectDisc");
    // The value is already false, and setting an equal value must leave the flag down.
    eject->Set(settings, false);
    EXPECT_FALSE(settings.Changed());
    eject->Set(settings, true);
    EXPECT_TRUE(settings.Changed());
    settings.Save();
    EXPECT_FALSE(settings.Changed());
    settings.PublishedProperties().Find("Be_AlwaysOnTop")->Set(settings, true); // not flagged
    EXPECT_FALSE(settings.Changed());
}

// The suffix is the language number as four hex digits: 1036 is 0x040C and 3082 is 0x0C0A. A
// number that is not accepted falls back to 1033, as 1040 does here.
TEST_F(PelvorSettingsTest, LanguageOfTheEventSounds) {
    TPelvorSettings settings;
    struct Case {
        std::int32_t lcid, kept;
        const char* suffix;
    } cases[] = {{1040, 1033, "_0409"}, {1036, 1036, "_040C"}, {3082, 3082, "_0C0A"}};
    for (const Case& c : cases) {
        settings.SetLCID(c.lcid);
        EXPECT_EQ(settings.LCID(), c.kept);
        EXPECT_EQ(settings.LocaleIDSuffix(), c.suffix);
    }
    const std::string sounds = TZelSettings::SoundEventsFolder();
    // Three kinds of sound file meet the language change: an existing file outside the sounds
    // folder, a file in that folder with another language's suffix, and a file that does not
    // exist. Only the first is kept; the other two become the standard file of the new language.
    const auto custom = dir_.Write("my/ding.ogg", "x");
    settings.SetOnProblem_EventFile(custom.string());
    settings.SetOnQuestion_EventFile(sounds + "OnQuestion_0407.ogg");
    dir_.Write("programs/Zel/Common/Sounds/OnQuestion_0407.ogg", "x");
    settings.SetOnNewVersion_EventFile((dir_ / "gone.ogg").string());
    // The loop left 3082 in place, so this is a real change of language. The new names are set
    // although no 040C file has been written yet.
    settings.SetLCID(1036);
    EXPECT_EQ(settings.OnProblem_EventFile(), custom.string());
    EXPECT_EQ(settings.OnQuestion_EventFile(), sounds + "OnQuestion_040C.ogg");
    EXPECT_EQ(settings.OnNewVersion_EventFile(), sounds + "OnNewVersion_040C.ogg");
    // The folder already holds OnQuestion_0407.ogg, which is not enough; the OnNewVersion file
    // written next is.
    EXPECT_FALSE(TZelSettings::SoundEventsAvailable());
    dir_.Write("programs/Zel/Common/Sounds/OnNewVersion_040C.ogg", "x");
    EXPECT_TRUE(TZelSettings::SoundEventsAvailable());
}

// Stands in for a real player and logs its calls in a vector owned by the test, because the player
// itself is created by the factory and handed over. It makes no sound and finishes at once, so the
// test needs no delays.
class RecordingPlayer : public IEventSoundPlayer {
public:
    explicit RecordingPlayer(std::vector<std::string>& calls) : calls_(calls) {}
    bool Play(const std::filesystem::path& file) override {
        calls_.push_back("play " + file.filename().string());
        return true;
    }
    bool Playing() const override { return false; }
    void StopAndWait() override { calls_.push_back("stop"); }
    // Raises the state change while GetState reports PS_PLAYSTOP, which lets the settings see the
    // end of the sound during this call.
    void WaitUntilFinished() override {
        calls_.push_back("wait");
        if (OnStateChanged) OnStateChanged(*this);
    }
    TPlaySignal GetState() const override { return PS_PLAYSTOP; }

private:
    // A reference, so the vector must outlive every player that writes to it.
    std::vector<std::string>& calls_;
};

TEST_F(PelvorSettingsTest, EventSoundsGoThroughTheRegisteredPlayer) {
    std::vector<std::string> calls;
    // Registered before the settings are constructed and captures calls by reference, so it has to
    // be removed before calls goes away.
    SetEventSoundPlayerFactory([&] { return std::make_unique<RecordingPlayer>(calls); });
    {
        // The inner scope destroys the settings, and any player they hold, before the factory is
        // reset.
        TPelvorSettings settings;
        int finished = 0;
        settings.OnSoundEventFinished = [&](IEventSoundPlayer&) { ++finished; };
        settings.Play_OnProblem_Event(); // sounds are off: finished at once
        EXPECT_EQ(finished, 1);
        EXPECT_TRUE(calls.empty());
        settings.PlaySoundEvents = true;
        settings.Play_OnProblem_Event();
        // An earlier sound is stopped before the new one starts, and the wait comes last. That
        // wait raises the second finished event.
        EXPECT_EQ(calls,
                  (std::vector<std::string>{"stop", "play OnProblemDetected_0409.ogg", "wait"}));
        EXPECT_EQ(finished, 2);
    }
    // With no factory registered, the silent player is what gets created.
    SetEventSoundPlayerFactory(nullptr);
    EXPECT_NE(dynamic_cast<TSilentSoundPlayer*>(CreateEventSoundPlayer().get()), nullptr);
}

// The speeds run from fast to slow, and the index reports the position of the chosen one. A wish
// of 10 lies midway between 12 and 8 and goes to the slower, at index 2. Wishes beyond either end
// take the end speed: 20 gives 16 and 2 gives 4.
TEST_F(PelvorSettingsTest, NearestWritingSpeed) {
    const float speeds[] = {16, 12, 8, 4};
    struct Case {
        float desired, expected;
        int index;
    } cases[] = {{10, 8, 2},  {20, 16, 0}, {2, 4, 3},  {12, 12, 1},
                 {16, 16, 0}, {4, 4, 3},   {13, 12, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desired);
        // No expected result is -5, so an index that was not written would show up.
        int index = -5;
        EXPECT_EQ(TPelvorSettings::GetNearestFloatWritingSpeed(speeds, c.desired, index),
                  c.expected);
        EXPECT_EQ(index, c.index);
    }
    int index = 0;
    // With no speeds to choose from, the result is 0 and the index -1.
    EXPECT_EQ(TPelvorSettings::GetNearestFloatWritingSpeed({}, 4, index), 0);
    EXPECT_EQ(index, -1);
}

TEST_F(PelvorSettingsTest, TemporaryImageNames) {
    TPelvorSettings settings;
    // The name is both input and output: its folder is dropped, and the temporary folder, a time
    // stamp and the .iso extension are put around Backup.
    std::string name = "/some/where/Backup";
    EXPECT_TRUE(settings.BuildTempFileName(name, 0));
    const std::string shared = (dir_ / "data" / "Zel").string();
    EXPECT_EQ(name.rfind(shared + "/Backup_", 0), 0u) << name;
    // The time stamp differs on each run, so only the length is checked, using a pattern with as
    // many characters as the real stamp.
    EXPECT_EQ(name.size(), shared.size() + std::string("/Backup_mmddyyyy_hhnnss_zzz.iso").size());
    // The folder picked automatically is written back to the setting, and this raises the change
    // flag.
    EXPECT_EQ(settings.Be_DefaultTempFolder, shared);
    EXPECT_TRUE(settings.Changed());

    // A fixed folder that is too full is not replaced by another one.
    settings.Be_AutoTempFolder = false;
    settings.Be_DefaultTempFolder = "/fixed/folder";
    // The earlier call left a full path in name, so it is set again.
    name = "Backup";
    // No disk has INT64_MAX bytes free, so the call reports failure, yet it still builds the name
    // in the fixed folder.
    EXPECT_FALSE(settings.BuildTempFileName(name, INT64_MAX));
    EXPECT_EQ(name.rfind("/fixed/folder/Backup_", 0), 0u) << name;
}

TEST_F(PelvorSettingsTest, FileStoresOfTheWholeSettings) {
    TPelvorSettings settings;
    EXPECT_FALSE(settings.LoadFromFile(dir_ / "missing.xml"));
    // A missing INI file counts as a successful load, unlike the missing XML file above.
    EXPECT_TRUE(settings.LoadFromIni(dir_ / "missing.ini"));
    // These three values differ from the defaults, so a load that did nothing would not pass the
    // checks below.
    settings.Be_MsBehaviour = MSP_REQUIREBLANK;
    settings.Be_TargetDvdFloatingSpeed = 2.4f;
    settings.SetMan_DefaultProjectLocation("/p");
    ASSERT_TRUE(settings.SaveToIni(dir_ / "s.ini"));
    ASSERT_TRUE(settings.SavetoFile(dir_ / "s.xml"));
    for (const char* file : {"s.ini", "s.xml"}) {
        SCOPED_TRACE(file);
        // The changes were never saved to the registry, so this new object starts from the stored
        // defaults and can get the changed values from the file only.
        TPelvorSettings loaded;
        const bool ok = std::string(file).ends_with(".ini") ? loaded.LoadFromIni(dir_ / file)
                                                            : loaded.LoadFromFile(dir_ / file);
        EXPECT_TRUE(ok);
        // The enumeration, the float and the text must come back exactly; 2.4f is compared without
        // a tolerance.
        EXPECT_EQ(loaded.Be_MsBehaviour, MSP_REQUIREBLANK);
        EXPECT_EQ(loaded.Be_TargetDvdFloatingSpeed, 2.4f);
        EXPECT_EQ(loaded.Man_DefaultProjectLocation(), "/p");
    }
}

// Properties are matched by name without regard to case, and are copied only if both sides have
// the same kind. GetFromPersistent copies into the settings and PutToPersistent copies out of
// them.
TEST_F(PelvorSettingsTest, CopiesLikeNamedPropertiesOfOtherObjects) {
    class TSubset : public TPersistent {
    public:
        bool Be_Sao = false;
        std::string be_fixeddisclabel = "COPY";
        std::int32_t Be_EjectDisc = 1; // same name, other kind: not copied
        const PropertyTable& PublishedProperties() const override {
            // The table holds member pointers and no object, so one static table serves any number
            // of instances.
            static const PropertyTable table(
                "TSubset", {Prop("Be_Sao", &TSubset::Be_Sao),
                            Prop("be_fixeddisclabel", &TSubset::be_fixeddisclabel),
                            Prop("Be_EjectDisc", &TSubset::Be_EjectDisc)});
            return table;
        }
    } subset;
    TPelvorSettings settings;
    settings.GetFromPersistent(subset);
    EXPECT_FALSE(settings.Be_Sao);
    EXPECT_EQ(settings.Be_FixedDiscLabel, "COPY");
    EXPECT_FALSE(settings.Be_EjectDisc);
    settings.Be_FixedDiscLabel = "BACK";
    settings.PutToPersistent(subset);
    EXPECT_EQ(subset.be_fixeddisclabel, "BACK");

    TZelSettings other("\\Software\\Other");
    other.PlaySoundEvents = true;
    // AssignTo passes on the registry path but not PlaySoundEvents, which is true in other and
    // stays false here.
    other.AssignTo(settings);
    EXPECT_EQ(settings.FullRegistryPath(), "\\Software\\Other");
    EXPECT_FALSE(settings.PlaySoundEvents);
}

// This text form differs from the registry form: booleans appear as 0 or 1, and enumerations as
// their number, so alRight is 4. The line count equals the number of stored values.
TEST_F(PelvorSettingsTest, ConfigurationAsText) {
    TPelvorSettings settings;
    const auto lines = settings.GetConfAsStrings();
    ASSERT_EQ(lines.size(), 82u);
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("PlaySoundEvents: 0"));
    EXPECT_TRUE(has("Be_Sao: 1"));
    EXPECT_TRUE(has("Man_FileExplorerAlign: 4"));
    EXPECT_TRUE(has("Be_TargetCdFloatingSpeed: 8"));
    EXPECT_TRUE(has("Be_FixedDiscLabel: MY_BACKUP"));
}

TEST_F(PelvorSettingsTest, ChangeBroadcastReachesAnotherListener) {
    // These three are declared before the listener, so they are destroyed after it and its
    // callback cannot reach a dead object.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> received;
    platform::TNotificationListener listener([&](const std::string& name) {
        // The callback may run on another thread than the test, so access to received goes through
        // the mutex.
        std::lock_guard lock(mutex);
        received.push_back(name);
        arrived.notify_all();
    });
    // Has to hold before the change is announced, or the message could be sent with nobody to
    // receive it.
    ASSERT_TRUE(listener.Listening());
    TPelvorSettings settings;
    settings.PublishedProperties().Find("Be_EjectDisc")->Set(settings, true);
    settings.NotifyChange();
    // Announcing the change also clears the flag.
    EXPECT_FALSE(settings.Changed());
    std::unique_lock lock(mutex);
    // The predicate covers a message that arrived before the wait began as well as spurious
    // wakeups. The time limit turns a lost message into a failed check below and not an endless
    // wait.
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !received.empty(); });
    EXPECT_EQ(received, std::vector<std::string>{"DUVA_SETTINGS_HAS_CHANGED"});
    // Registering the same name again gives the same number, so the programs need to agree on the
    // name alone.
    EXPECT_EQ(settings.WM_NOTIFYQVCDSETTINGCHANGE(),
              platform::RegisterNotification("DUVA_SETTINGS_HAS_CHANGED"));
}

} // namespace pelvor_settings_test
} // namespace pelvor::test
