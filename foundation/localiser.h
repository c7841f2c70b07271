// The localiser: owns the text catalogues and the translation files of the language folder,
// chooses the user's language at start-up, applies a translation file and serves the
// translate call (localise_string) with the result.
//
// It runs on the thread that created it. Other threads translate through the snapshot it
// publishes after every change (translation_snapshot.h), never through its catalogues.
//
// The user-interface side (binding catalogue entries to live controls, language-choice
// lists) is not part of the core: it plugs in through ILocaliserComponents and
// ILanguageChoiceList.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_time_text.h"
#include "foundation/locale_file.h"
#include "foundation/localisable_properties.h"
#include "foundation/special_paths.h"
#include "foundation/string_catalogue.h"

namespace pelvor {

// The translate call of one localiser.
class ILocaliser {
public:
    virtual ~ILocaliser() = default;
    virtual std::string localise(std::string_view english) const = 0;
};

// Binds the component catalogue to the controls of all windows (the user-interface side).
class ILocaliserComponents {
public:
    virtual ~ILocaliserComponents() = default;
    virtual void ParseAllComponents(class TLocaliser& localiser) = 0;
};

// A list from which the user picks a translation file.
class ILanguageChoiceList {
public:
    virtual ~ILanguageChoiceList() = default;
    virtual void LocaleFileAdded(TLocale_file& file) = 0;
    // Null: the list is to be cleared.
    virtual void LocaleFileRemoved(TLocale_file* file) = 0;
    // Null: nothing is selected.
    virtual void LocaleFileSelected(TLocale_file* file) = 0;
    // The localiser goes away while the list is still registered: the list forgets it.
    virtual void LocaliserDestroyed() {}
};

class TLocaliser : public IStoredStringsOwner, public ILocaliser {
public:
    TLocaliser();
    ~TLocaliser() override;
    TLocaliser(const TLocaliser&) = delete;
    TLocaliser& operator=(const TLocaliser&) = delete;

    // Configuration (stored with the window that holds the localiser).
    std::int32_t revision() const override { return Frevision; }
    void set_revision(std::int32_t value) { Frevision = value; }
    std::string folder_name = "lang";
    Tspecial_Path folder_origin = SP_EXELOCATION;
    std::string file_prefix;
    std::string reg_key;
    // True only when set and a registry key is configured.
    bool auto_load() const { return Fauto_load && !reg_key.empty(); }
    void set_auto_load(bool value) { Fauto_load = value; }
    // The contact address placed into new translation files.
    std::string localisation_contact;
    // The program's arguments; "/co" or "-co" make the initialisation write the master file.
    std::vector<std::string> command_line;
    bool EditMode = false;
    std::function<void()> Beep;
    // Which component properties are translatable.
    Tsaved_props prop_list;

    // Events; the sender is this localiser.
    std::function<void(bool& edit_mode)> OnInit;
    std::function<void()> OnInitDone;
    std::function<void(TLocale_file& file, bool& allowed)> OnLocaleFileFound;
    std::function<void()> OnLocaleFilesParsed;
    std::function<void(TLocale_file* old_file, TLocale_file* new_file, bool& allowed)>
        OnLocaleFileChanging;
    std::function<void(TLocale_file* new_file)> OnLocaleFileChanged;
    std::function<void(const std::string& file_name)> OnFileSaved;
    std::function<void(const std::string& file_name)> OnAutoLoadFailed;
    std::function<void(TStored_string& item, TCollectionNotification action)> OnStoredStringNotify;

    // The user-interface side that binds the component catalogue (borrowed; null: none).
    void SetComponents(ILocaliserComponents* components) { components_ = components; }

    Tin_code_strings& in_code() override { return Fin_code; }
    Tin_comps_strings& in_comps() { return Fin_comps; }
    TLocale_files& locale_files() { return Flocale_files; }
    bool Modified() const { return FModified; }
    void SetModified() override { FModified = true; }
    void ClearModified() { FModified = false; }
    void DoStoredStringNotify(TStored_string& item, TCollectionNotification action) override;

    // Translation of `english` by this localiser's catalogue.
    std::string localise(std::string_view english) const override;

    // Start-up: binds components, reads the master file, scans the language folder and
    // selects a language. Also the hot language switch.
    void Initialise();
    void HotLanguageSwitch() { Initialise(); }
    // Selects the file named in the registry, else the user's language.
    bool do_load();
    bool apply_translation_file(TLocale_file& file);
    bool load_translation_file(const std::string& file_name);
    bool parse_translation();

    TLocale_file* selected() const { return Flocale_files.selected(); }
    void set_selected(TLocale_file* file) { Flocale_files.set_selected(file); }
    std::int32_t selected_code_page() const;
    std::uint32_t selected_LCID() const;

    void restore_original();
    void clear_localisation();
    std::size_t remove_obsolete();
    void next_rev() { ++Frevision; }
    void reset_parse_component_counters();
    std::size_t Getstatus_count(TStored_string_status status) const;
    std::size_t Getstatuses_count(TStored_string_statuses statuses) const;
    void enum_locales(const std::function<void(TLocale_file&, bool selected)>& callback) const;

    // Counters of the last component parse, kept by the user-interface side.
    std::int32_t nb_Parsed = 0;
    std::int32_t nb_updated = 0;
    std::int32_t nb_AddedOrMissing = 0;

    // The master file: the whole catalogue without translations.
    std::string save_original(std::string_view file_name = {});
    std::string load_original(std::string_view file_name = {});
    bool parse_original();
    std::vector<std::string> GetAllOriginalFiles() const;
    const std::string& original_file_name() const { return Foriginal_file_name; }
    TDateTime original_date() const { return Foriginal_date; }
    const std::string& original_date_locale() const { return Foriginal_date_locale; }
    const std::string& exe_rev() const { return Fexe_rev; }

    // New translation files.
    std::unique_ptr<TLocale_file> build_translation_file(std::uint32_t lcid);
    std::string Generate_translation_file(std::uint32_t lcid);

    // The full path of a translation file name.
    std::string FullPath(std::string_view name) const;

    void RegisterLanguageChoice(ILanguageChoiceList* list);
    void UnregisterLanguageChoice(ILanguageChoiceList* list);
    // Called by the file list.
    void NotifyFileAdded(TLocale_file& file);
    void NotifyFileRemoved(TLocale_file* file);
    void NotifyFileSelected(TLocale_file* file);

    // Rebuilds the translations other threads see; done after every change this class makes.
    void PublishTranslations();

private:
    bool ReadMasterFile(const std::filesystem::path& file, bool skip_unrevised);
    std::vector<std::filesystem::path> MasterFilesBesideExecutable() const;

    Tin_code_strings Fin_code{this};
    Tin_comps_strings Fin_comps{this};
    std::int32_t Frevision = 0;
    bool Fauto_load = true;
    TLocale_files Flocale_files{this};
    std::vector<ILanguageChoiceList*> FLocaleList;
    ILocaliserComponents* components_ = nullptr;
    TDateTime Foriginal_date = 0;
    std::string Foriginal_date_locale;
    std::string Foriginal_file_name;
    bool FModified = false;
    std::string Fexe_rev;
};

} // namespace pelvor
