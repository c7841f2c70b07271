// The base of the system's settings objects. A subclass declares its settings in its
// property table (declared_properties.h); this base saves and loads every declared property
// to and from the current user's registry hive, an INI file or an XML file, and owns the
// product family's event sounds, whose default files depend on the user's language.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/declared_properties.h"
#include "foundation/event_sound_player.h"

namespace pelvor {

class TZelSettings : public TPersistent {
public:
    // An empty path takes the running product's settings key.
    explicit TZelSettings(std::string full_registry_path = {});
    ~TZelSettings() override;
    TZelSettings(const TZelSettings&) = delete;
    TZelSettings& operator=(const TZelSettings&) = delete;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    // Every declared default; subclasses add the defaults a table cannot hold.
    virtual void SetDefaults();
    // Copies the registry path and the version text into `dest`, nothing else.
    void AssignTo(TZelSettings& dest) const;

    // Loads the key when it exists, else takes the defaults; then saves, so the key always
    // holds a complete set afterwards. A bad stored value is skipped and logged (the answer
    // is then false) and rewritten by that save with the value in force.
    bool LoadFromRegistry();
    bool SaveToRegistry();
    // The INI store; an empty name means the executable's path with ".ini". A missing file
    // loads nothing and answers true.
    bool LoadFromIni(const std::filesystem::path& file = {});
    bool SaveToIni(const std::filesystem::path& file = {});
    // The XML store; an empty name means the executable's path with ".xml". A missing file
    // or one that is not XML answers false and changes nothing.
    bool LoadFromFile(const std::filesystem::path& file = {});
    bool SavetoFile(const std::filesystem::path& file = {});

    // Copies every like-named property from or to another persistent object.
    void GetFromPersistent(const TPersistent& base) { CopyPublishedProps(base, *this); }
    void PutToPersistent(TPersistent& base) const { CopyPublishedProps(*this, base); }
    // One line "name: value" per property; ordinal kinds as numbers.
    std::vector<std::string> GetConfAsStrings() const;

    std::int32_t LCID() const { return FLCID; }
    // Keeps one of the languages the sounds exist in (1031, 1033, 1036, 1041, 1049, 3082),
    // else 1033.
    void SetLCID(std::int32_t value);
    const std::string& LocaleIDSuffix() const { return FLocaleIDSuffix; }
    const std::string& FullRegistryPath() const { return FFullRegistryPath; }
    const std::string& AppVersion() const { return FAppVersion; }
    const std::string& AppDataPath() const { return FAppDataPath; }
    // True while the settings key does not exist in the current user's hive.
    bool IsFirstTimer() const;

    // Event sounds.
    bool PlaySoundEvents = false;
    std::function<void(IEventSoundPlayer& sender)> OnSoundEventFinished;
    void Play_OnNewVersion_Event();
    void Play_OnOperationComplete_Event();
    void Play_OnProblem_Event();
    void Play_OnQuestion_Event();
    void Play_OnWritableMediaRequired_Event();
    void PlayFile(const std::filesystem::path& file, bool wait_until_finishes);
    IEventSoundPlayer& SoundPlayer() { return *AI; }

    // The stored event files, or the default file of the event in the current language when
    // none is stored, the stored one does not exist or lies in the sounds folder.
    std::string OnNewVersion_EventFile() const;
    std::string OnOperationComplete_EventFile() const;
    std::string OnProblem_EventFile() const;
    std::string OnQuestion_EventFile() const;
    std::string OnWritableMediaRequired_EventFile() const;
    void SetOnNewVersion_EventFile(const std::string& v) { FOnNewVersion_EventFile = v; }
    void SetOnOperationComplete_EventFile(const std::string& v) {
        FOnOperationComplete_EventFile = v;
    }
    void SetOnProblem_EventFile(const std::string& v) { FOnProblem_EventFile = v; }
    void SetOnQuestion_EventFile(const std::string& v) { FOnQuestion_EventFile = v; }
    void SetOnWritableMediaRequired_EventFile(const std::string& v) {
        FOnWritableMediaRequired_EventFile = v;
    }

    // The folder of the family's default sounds, with a trailing separator.
    static std::string SoundEventsFolder();
    // True when the default sounds are installed; the sounds play either way.
    static bool SoundEventsAvailable();

private:
    void DoSoundPlayFinished(IEventSoundPlayer& sender);
    std::string EventFile(const std::string& stored, std::string_view base_name) const;

    std::unique_ptr<IEventSoundPlayer> AI;
    std::string FLocaleIDSuffix;
    std::int32_t FLCID = 1033;
    std::string FOnNewVersion_EventFile;
    std::string FOnWritableMediaRequired_EventFile;
    std::string FOnProblem_EventFile;
    std::string FOnOperationComplete_EventFile;
    std::string FOnQuestion_EventFile;
    std::string FFullRegistryPath;
    std::string FAppVersion;
    std::string FAppDataPath;
};

} // namespace pelvor
