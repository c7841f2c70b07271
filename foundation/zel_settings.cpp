/*
 * Keeps an object's declared properties in the registry, an INI file or an XML file, and plays a
 * sound file for each of several events. Loads and saves open their store inside Guarded and hand
 * it to the shared property routines, so a standard exception becomes a log entry and a false
 * answer. The event file getters go through EventFile, which may replace the stored path with a
 * default built from the suffix that SetLCID sets. Sounds run on one owned player, whose state
 * changes come back through DoSoundPlayFinished to OnSoundEventFinished.
 */
#include "foundation/zel_settings.h"

#include <algorithm>

#include "foundation/format.h"
#include "foundation/locale_info.h"
#include "foundation/log.h"
#include "foundation/long_path_files.h"
#include "foundation/path_names.h"
#include "foundation/property_value_text.h"
#include "foundation/settings_store.h"
#include "foundation/sibling_programs.h"
#include "foundation/version_info.h"
#include "foundation/zel_product.h"
#include "platform/registry.h"

namespace pelvor {
namespace {

// Each identifier selects the sound files whose names end in its hexadecimal form, such as _0411
// for 1041, so an addition here needs matching files.
constexpr std::int32_t kSoundLanguages[] = {1031, 1033, 1036, 1041, 1049, 3082};

std::filesystem::path OrDefaultFile(const std::filesystem::path& file, std::string_view ext) {
    if (!file.empty()) return file;
    return ChangeFileExtension(GetModuleFileNameStr(), ext);
}

// Runs one store operation; a failure it raises is logged and answers false, since nothing
// of a settings store is shown to the user.
template <typename Operation> bool Guarded(std::string_view what, Operation operation) {
    try {
        // Only exceptions derived from std::exception are turned into false; anything else passes
        // on to the caller.
        return operation();
    } catch (const std::exception& e) {
        AddLogFmt(LK_ERROR, "Settings %s failed: %s", what, e.what());
        return false;
    }
}

std::string ConfValue(const TPersistent& object, const PropertyInfo& prop) {
    // Objects are answered before Get, because the switch below has no text form for them.
    if (prop.IsObject()) return "Unable to render setting";
    const PropValue value = prop.Get(object);
    switch (prop.kind) {
    case PropKind::Boolean:
        return std::get<bool>(value) ? "1" : "0";
    case PropKind::Float:
    case PropKind::Extended:
        return FloatToText(std::get<long double>(value));
    case PropKind::Text:
        return std::get<std::string>(value);
    default:
        return std::to_string(std::get<std::int64_t>(value));
    }
}

} // namespace

TZelSettings::TZelSettings(std::string full_registry_path) {
    const TZelProduct& product = RunningProduct();
    if (full_registry_path.empty()) full_registry_path = product.RegistryPath(false, false);
    if (!GetFileVersionText(GetModuleFileNameStr(), FAppVersion)) FAppVersion = product.FileVersion;
    FAppDataPath = product.AppDataPath;
    FFullRegistryPath = std::move(full_registry_path);
    SetLCID(static_cast<std::int32_t>(UserDefaultLCID()));
    AI = CreateEventSoundPlayer();
    AI->OnStateChanged = [this](IEventSoundPlayer& sender) { DoSoundPlayFinished(sender); };
    // Virtual calls do not reach a subclass while its base is being constructed, so this applies
    // only the defaults of this class's table; a subclass has to apply its own.
    TZelSettings::SetDefaults();
}

TZelSettings::~TZelSettings() {
    // The player's handler points back here: stop the sound before the handler's target goes.
    AI->StopAndWait();
    AI->OnStateChanged = nullptr;
}

const PropertyTable& TZelSettings::Table() {
    using S = TZelSettings;
    // The event files are read through their getters, so a save stores the file in force rather
    // than the raw field. A default saved this way is still chosen afresh after a load, because
    // EventFile replaces paths inside the sounds folder.
    static const PropertyTable table(
        "TZelSettings",
        {
            Prop("PlaySoundEvents", &S::PlaySoundEvents, false),
            Prop("OnNewVersion_EventFile", &S::OnNewVersion_EventFile,
                 &S::SetOnNewVersion_EventFile, ""),
            Prop("OnOperationComplete_EventFile", &S::OnOperationComplete_EventFile,
                 &S::SetOnOperationComplete_EventFile, ""),
            Prop("OnProblem_EventFile", &S::OnProblem_EventFile, &S::SetOnProblem_EventFile, ""),
            Prop("OnQuestion_EventFile", &S::OnQuestion_EventFile, &S::SetOnQuestion_EventFile, ""),
            Prop("OnWritableMediaRequired_EventFile", &S::OnWritableMediaRequired_EventFile,
                 &S::SetOnWritableMediaRequired_EventFile, ""),
        });
    return table;
}

void TZelSettings::SetDefaults() {
    ApplyDefaults(*this);
}

void TZelSettings::AssignTo(TZelSettings& dest) const {
    dest.FFullRegistryPath = FFullRegistryPath;
    dest.FAppVersion = FAppVersion;
}

bool TZelSettings::IsFirstTimer() const {
    // Ask this before LoadFromRegistry: once the save at its end has created the key, the answer
    // is false.
    return !platform::TRegistry(platform::RegistryHive::CurrentUser).KeyExists(FFullRegistryPath);
}

bool TZelSettings::LoadFromRegistry() {
    const bool loaded = Guarded("loading", [this] {
        platform::TRegistry registry(platform::RegistryHive::CurrentUser);
        if (!registry.OpenKeyReadOnly(FFullRegistryPath)) {
            // Outside the constructor this virtual call reaches a subclass's defaults as well.
            SetDefaults();
            return true;
        }
        TRegistrySettingsStore store(registry);
        return LoadPublishedProps(*this, store);
    });
    // Runs after the lambda has released its read-only registry object, and also after a failed
    // load. Its own result is dropped: the answer tells only how the load went.
    SaveToRegistry();
    return loaded;
}

bool TZelSettings::SaveToRegistry() {
    return Guarded("saving", [this] {
        platform::TRegistry registry(platform::RegistryHive::CurrentUser);
        if (!registry.OpenKey(FFullRegistryPath, true)) return false;
        TRegistrySettingsStore store(registry);
        const bool saved = SavePublishedProps(*this, store);
        // CloseKey stands first so that && cannot skip it when a property failed to save.
        return registry.CloseKey() && saved;
    });
}

bool TZelSettings::LoadFromIni(const std::filesystem::path& file) {
    return Guarded("loading", [&] {
        TIniSettingsStore store(OrDefaultFile(file, ".ini"));
        return LoadPublishedProps(*this, store);
    });
}

bool TZelSettings::SaveToIni(const std::filesystem::path& file) {
    return Guarded("saving", [&] {
        TIniSettingsStore store(OrDefaultFile(file, ".ini"));
        const bool saved = SavePublishedProps(*this, store);
        // Committing before testing `saved` still writes what the store accepted when one property
        // failed, though the answer is then false.
        return store.Commit() && saved;
    });
}

bool TZelSettings::LoadFromFile(const std::filesystem::path& file) {
    return Guarded("loading", [&] {
        TXmlSettingsStore store(OrDefaultFile(file, ".xml"));
        // A store that did not load ends here, before any property is touched.
        return store.Loaded() && LoadPublishedProps(*this, store);
    });
}

bool TZelSettings::SavetoFile(const std::filesystem::path& file) {
    return Guarded("saving", [&] {
        TXmlSettingsStore store(OrDefaultFile(file, ".xml"));
        const bool saved = SavePublishedProps(*this, store);
        return store.Commit() && saved;
    });
}

std::vector<std::string> TZelSettings::GetConfAsStrings() const {
    std::vector<std::string> lines;
    for (const PropertyInfo& prop : PublishedProperties().All())
        lines.push_back(prop.name + ": " + ConfValue(*this, prop));
    return lines;
}

void TZelSettings::SetLCID(std::int32_t value) {
    // 1036 is kept, while 2057 is not in the list and becomes 1033, which gives the suffix _0409.
    FLCID = std::ranges::find(kSoundLanguages, value) != std::end(kSoundLanguages) ? value : 1033;
    FLocaleIDSuffix = Format("_%.4x", FLCID);
}

std::string TZelSettings::SoundEventsFolder() {
    // The trailing slash matters: EventFile compares this text with a path's folder part and
    // appends file names directly to it.
    return SiblingProgramsFolder() + "Common/Sounds/";
}

bool TZelSettings::SoundEventsAvailable() {
    return FileExistsLong(SoundEventsFolder() + "OnNewVersion_040C.ogg");
}

// Paths compare with regard to case, as the file system does.
std::string TZelSettings::EventFile(const std::string& stored, std::string_view base_name) const {
    const std::string folder = SoundEventsFolder();
    // A path in the sounds folder is replaced even when the file exists, since it may be a default
    // saved under another language: with 1033 in force, a stored OnNewVersion_0407.ogg becomes
    // OnNewVersion_0409.ogg. A user's own sound is therefore kept only if it lies elsewhere.
    if (FilePathPart(stored, true) == folder || !FileExistsLong(stored))
        return folder + std::string(base_name) + FLocaleIDSuffix + ".ogg";
    return stored;
}

std::string TZelSettings::OnNewVersion_EventFile() const {
    return EventFile(FOnNewVersion_EventFile, "OnNewVersion");
}
std::string TZelSettings::OnOperationComplete_EventFile() const {
    return EventFile(FOnOperationComplete_EventFile, "OnOperationComplete");
}
std::string TZelSettings::OnProblem_EventFile() const {
    return EventFile(FOnProblem_EventFile, "OnProblemDetected");
}
std::string TZelSettings::OnQuestion_EventFile() const {
    return EventFile(FOnQuestion_EventFile, "OnQuestion");
}
std::string TZelSettings::OnWritableMediaRequired_EventFile() const {
    return EventFile(FOnWritableMediaRequired_EventFile, "OnWritableMediaRequired");
}

void TZelSettings::Play_OnNewVersion_Event() {
    // Passing true holds the caller until the sound has ended.
    PlayFile(OnNewVersion_EventFile(), true);
}
void TZelSettings::Play_OnOperationComplete_Event() {
    PlayFile(OnOperationComplete_EventFile(), true);
}
void TZelSettings::Play_OnProblem_Event() {
    PlayFile(OnProblem_EventFile(), true);
}
void TZelSettings::Play_OnQuestion_Event() {
    PlayFile(OnQuestion_EventFile(), true);
}
void TZelSettings::Play_OnWritableMediaRequired_Event() {
    PlayFile(OnWritableMediaRequired_EventFile(), true);
}

void TZelSettings::PlayFile(const std::filesystem::path& file, bool wait_until_finishes) {
    // With sounds off the file is ignored, but the finish handler is still notified if the
    // player's state is PS_PLAYSTOP, so code that continues from OnSoundEventFinished is not left
    // waiting.
    if (!PlaySoundEvents) {
        DoSoundPlayFinished(*AI);
        return;
    }
    // All events share one player, so a sound that is still running is stopped before the next one
    // starts.
    AI->StopAndWait();
    AI->Play(file);
    if (wait_until_finishes) AI->WaitUntilFinished();
}

void TZelSettings::DoSoundPlayFinished(IEventSoundPlayer& sender) {
    // The player reports its other state changes here too, so they are filtered out; calling an
    // empty std::function would throw.
    if (OnSoundEventFinished && sender.GetState() == PS_PLAYSTOP) OnSoundEventFinished(sender);
}

} // namespace pelvor
