/*
 * Drives the start-up of the localisation and keeps the translations that other threads read in
 * step with the catalogues. Initialise binds the components, reads a master file, scans the
 * language folder and then asks the file list to select a language. The master file comes before
 * the scan because it carries the folder, prefix and registry key that the later steps use.
 * Methods that change the catalogues here end by publishing a fresh snapshot, which
 * localise_string reads without touching the catalogues. Language-choice lists are borrowed
 * pointers that are told about files and selections as they change.
 */
#include "foundation/localiser.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

#include "foundation/locale_info.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/translation_snapshot.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/version_info.h"
#include "platform/registry.h"
#include "platform/user_folders.h"

namespace pelvor {
namespace {

constexpr const char* kOriginal = "Original";
constexpr std::string_view kMasterSuffix = "_original.ini";

// The position of a name is its enum value: save_original indexes the table with folder_origin and
// SpecialPathByName casts the index back, so the order must follow Tspecial_Path.
constexpr const char* kSpecialPathNames[] = {
    "SP_NONE",          "SP_EXELOCATION", "SP_MYDOCUMENTS", "SP_COMMONDOCUMENTS", "SP_APPDATA",
    "SP_COMMONAPPDATA", "SP_WINDOWS",     "SP_SYSTEM",      "SP_ABSOLUTE"};

std::optional<Tspecial_Path> SpecialPathByName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kSpecialPathNames); ++i)
        if (name == kSpecialPathNames[i]) return static_cast<Tspecial_Path>(i);
    return std::nullopt;
}

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool MatchesPattern(const std::string& name, std::string_view prefix, std::string_view suffix) {
    // The length test keeps prefix and suffix from sharing characters: with "app." and ".ini", the
    // name "app.ini" has 7 characters, fewer than 4 + 4, and is refused.
    return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
           name.ends_with(suffix);
}

// The regular files of `folder` whose names match, in name order (the order the folder
// listing gives is arbitrary on this platform).
std::vector<std::filesystem::path> MatchingFiles(const std::filesystem::path& folder,
                                                 std::string_view prefix, std::string_view suffix) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code overloads do not throw for a missing or unreadable folder; the loop ends and
    // the files found so far are returned, possibly none.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (MatchesPattern(name, prefix, suffix)) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> ReadLocaleFileValue(platform::RegistryHive hive,
                                               const std::string& key) {
    platform::TRegistry registry(hive);
    // No value, as opposed to an empty one, is what makes do_load go on to the next registry hive.
    if (!registry.OpenKeyReadOnly(key)) return std::nullopt;
    return registry.ReadString("locale_file");
}

// The executable's name and its version text, as the master file records its writer.
std::string ExecutableRevision() {
    const std::string exe = GetModuleFileNameStr();
    std::string version;
    GetFileVersionText(exe, version);
    return FileNamePart(exe) + " (" + version + ")";
}

bool IsAcceptedTranslation(const TUnicodeIniFile& ini) {
    // A missing version reads as 0 and is refused like an explicit 0.
    return ini.ReadString("Locale", "Ident") == kLocaleFileIdent &&
           ini.ReadInteger("Locale", "version", 0) > 0;
}

} // namespace

TLocaliser::TLocaliser() {
    Beep = [] { std::fputs("\a", stderr); };
    // The first registered localiser serves localise_string. While it is registered, another one's
    // registration has no effect and its snapshots are dropped, though its own localise still
    // works.
    RegisterTranslator(this);
}

TLocaliser::~TLocaliser() {
    // Withdrawing the snapshot first makes localise_string fall back to English before the rest of
    // the localiser goes away.
    UnregisterTranslator(this);
    // The member list is emptied before the calls, so a list that unregisters itself from within
    // LocaliserDestroyed finds nothing to erase and cannot disturb this loop.
    for (ILanguageChoiceList* list : std::exchange(FLocaleList, {}))
        list->LocaliserDestroyed();
}

void TLocaliser::DoStoredStringNotify(TStored_string& item, TCollectionNotification action) {
    if (OnStoredStringNotify) OnStoredStringNotify(item, action);
}

std::string TLocaliser::localise(std::string_view english) const {
    const auto* entry = static_cast<const Tin_code_string*>(Fin_code.Find(english));
    // The English text is the fallback both for an unknown text and for an entry whose translation
    // may not be applied.
    return entry && entry->OkToApply() ? entry->locale() : std::string(english);
}

void TLocaliser::PublishTranslations() {
    auto snapshot = std::make_shared<TranslationSnapshot>();
    // In index order: of two entries with one text, the one added last decides.
    for (std::size_t i = 0; i < Fin_code.Count(); ++i) {
        const Tin_code_string& entry = Fin_code.Items(i);
        // An entry that may not be applied also removes what an earlier entry with the same text
        // put in, so such a text is shown in English.
        if (entry.OkToApply())
            snapshot->texts.insert_or_assign(entry.original(), entry.locale());
        else
            snapshot->texts.erase(entry.original());
    }
    // The qualification is needed because the member of the same name hides the free function. The
    // snapshot is built completely before it is handed over, so readers never see a half-filled
    // one.
    pelvor::PublishTranslations(this, std::move(snapshot));
}

std::string TLocaliser::FullPath(std::string_view name) const {
    if (EditMode) {
        std::error_code ignored;
        return WithSlash(std::filesystem::current_path(ignored).string()) + std::string(name);
    }
    return BuildSpecialPath(folder_origin, folder_name, name);
}

void TLocaliser::Initialise() {
    // The handler gets EditMode by reference and may change it, so this must precede every test of
    // it below.
    if (OnInit) OnInit(EditMode);
    if (!EditMode) {
        // Empties the file list as well, so that a hot language switch does not add the files of
        // the folder to those of the previous run.
        reset_parse_component_counters();
        // Runs before the export so that save_original writes the component catalogue as this
        // parse leaves it.
        if (components_) components_->ParseAllComponents(*this);
        const bool export_master =
            std::any_of(command_line.begin(), command_line.end(),
                        [](const auto& a) { return a == "/co" || a == "-co"; });
        if (export_master) {
            if (Beep) Beep();
            const std::string saved = save_original();
            if (!saved.empty() && OnFileSaved) OnFileSaved(saved);
        }
    }
    if (OnInitDone) OnInitDone();
    // A master file replaces both catalogues, which unbinds the component entries from the
    // windows: bind them again, or translations would never reach the windows.
    if (!EditMode && !load_original().empty() && components_)
        components_->ParseAllComponents(*this);
    // Must follow load_original, which can change folder_name, folder_origin, file_prefix and
    // reg_key: the first three decide which files are found here, the last whether and where
    // do_load looks.
    parse_translation();
    if (OnLocaleFilesParsed) OnLocaleFilesParsed();
    if (auto_load()) do_load();
    // Published here too because auto_load may be off or the selection may fail, and the
    // catalogues may have changed since the last snapshot.
    PublishTranslations();
}

// Appends to the file list without clearing it and returns true when at least one file was added.
// An empty file_prefix makes every .ini file of the folder a candidate, leaving it to Load to turn
// down the wrong ones.
bool TLocaliser::parse_translation() {
    const std::filesystem::path folder =
        EditMode ? platform::ExecutableFolder()
                 : std::filesystem::path(BuildSpecialPath(folder_origin, folder_name, ""));
    bool added = false;
    for (const auto& path : MatchingFiles(folder, file_prefix, ".ini")) {
        auto file = std::make_unique<TLocale_file>(this);
        if (!file->Load(path.string())) {
            // One damaged or unreadable file costs only that file.
            AddLogFmt(LK_WARNING, "Translation file %s is not a valid translation file",
                      path.string());
            continue;
        }
        bool allowed = true;
        // A refused file is destroyed at the end of this pass, so the handler must not keep the
        // reference unless it allows the file.
        if (OnLocaleFileFound) OnLocaleFileFound(*file, allowed);
        if (!allowed) continue;
        Flocale_files.Add(std::move(file));
        added = true;
    }
    return added;
}

bool TLocaliser::do_load() {
    std::optional<std::string> name =
        ReadLocaleFileValue(platform::RegistryHive::LocalMachine, reg_key);
    // The machine-wide value wins. The user's own is read only when the first gave no value at
    // all; an empty string from the first counts as found.
    if (!name) name = ReadLocaleFileValue(platform::RegistryHive::CurrentUser, reg_key);
    const std::string chosen = name.value_or("");
    // With no name the selection goes by number, where 0 stands for the user's language; the typed
    // zero picks that overload of Select.
    const bool selected =
        chosen.empty() ? Flocale_files.Select(std::uint32_t{0}) : Flocale_files.Select(chosen);
    if (!selected && OnAutoLoadFailed) OnAutoLoadFailed(chosen);
    return selected;
}

// Returns false at once for a file already marked invalid, leaving the catalogues alone. Otherwise
// it drops obsolete entries, loads both catalogues and records in the file whether it was
// accepted. Exceptions derived from std::exception are logged and end as a refusal.
bool TLocaliser::apply_translation_file(TLocale_file& file) {
    if (!file.Valid()) return false;
    remove_obsolete();
    bool accepted = false;
    try {
        const std::optional<TUnicodeIniFile> ini =
            TUnicodeIniFile::LoadFromFile(file.FQfile_name());
        accepted = ini && IsAcceptedTranslation(*ini);
        if (accepted) {
            Fin_code.Load(*ini, EditMode);
            Fin_comps.Load(*ini, EditMode);
            // In edit mode the loaded texts are left as they are, without the update that normally
            // follows.
            if (!EditMode) {
                Fin_code.update_locale(false);
                Fin_comps.update_locale(false);
            }
            // Resets the flag that remove_obsolete may have set above, since the catalogues have
            // just been loaded from the file.
            FModified = false;
        }
    } catch (const std::exception& e) {
        AddLogException(e);
        accepted = false;
    }
    file.SetValid(accepted);
    // Done after a failure too: an exception can come after the first catalogue was loaded, and
    // the snapshot has to match what the catalogues now hold.
    PublishTranslations();
    return accepted;
}

bool TLocaliser::load_translation_file(const std::string& file_name) {
    // This file object lives only for the call and never joins the file list;
    // apply_translation_file runs only if Load succeeds.
    TLocale_file file(this);
    return file.Load(file_name) && apply_translation_file(file);
}

std::int32_t TLocaliser::selected_code_page() const {
    return selected() ? selected()->code_page() : kSystemAnsiCodePage;
}

std::uint32_t TLocaliser::selected_LCID() const {
    return selected() ? selected()->LCID() : UserDefaultLCID();
}

void TLocaliser::restore_original() {
    Fin_code.restore_original();
    Fin_comps.restore_original();
    PublishTranslations();
}

void TLocaliser::clear_localisation() {
    Fin_code.clear_localisation();
    // Takes from each in-code entry the mark that localise and PublishTranslations test, so it
    // must come before publishing.
    for (std::size_t i = 0; i < Fin_code.Count(); ++i)
        Fin_code.Items(i).ClearOkToApply();
    Fin_comps.clear_localisation();
    PublishTranslations();
}

std::size_t TLocaliser::remove_obsolete() {
    const std::size_t removed = Fin_code.remove_obsolete() + Fin_comps.remove_obsolete();
    // Without a removal the catalogues are unchanged, so neither the modified flag nor a new
    // snapshot is needed.
    if (removed > 0) {
        FModified = true;
        PublishTranslations();
    }
    return removed;
}

void TLocaliser::reset_parse_component_counters() {
    nb_Parsed = nb_updated = nb_AddedOrMissing = 0;
    Flocale_files.Clear();
}

std::size_t TLocaliser::Getstatus_count(TStored_string_status status) const {
    return Fin_code.Getstatus_count(status) + Fin_comps.Getstatus_count(status);
}

std::size_t TLocaliser::Getstatuses_count(TStored_string_statuses statuses) const {
    return Fin_code.Getstatuses_count(statuses) + Fin_comps.Getstatuses_count(statuses);
}

void TLocaliser::enum_locales(
    const std::function<void(TLocale_file&, bool selected)>& callback) const {
    for (std::size_t i = 0; i < Flocale_files.Count(); ++i) {
        TLocale_file& file = Flocale_files.loc_files(i);
        // Selection is decided by address, so a second file object for the same path does not
        // count as selected.
        callback(file, &file == selected());
    }
}

// ---------------------------------------------------------------------------- master file

std::string TLocaliser::save_original(std::string_view file_name) {
    const std::string target = file_name.empty() ? BuildSpecialPath(folder_origin, folder_name,
                                                                    file_prefix + "original.ini")
                                                 : std::string(file_name);
    // Taken once so that both date texts name the same moment. The en-US text is the one
    // ReadMasterFile parses back; the other is carried along as plain text.
    const TDateTime now = Now();
    TUnicodeIniFile ini;
    ini.WriteInteger(kOriginal, "revision", Frevision);
    ini.WriteString(kOriginal, "save_date", DateTimeToEnUsText(now));
    ini.WriteString(kOriginal, "save_date_locale", LongDateTimeText(now));
    ini.WriteString(kOriginal, "folder_name", folder_name);
    // The range test protects the table index. The empty name written otherwise matches no entry
    // on reading, which leaves folder_origin as it was.
    ini.WriteString(kOriginal, "folder_origin",
                    folder_origin <= SP_ABSOLUTE ? kSpecialPathNames[folder_origin] : "");
    ini.WriteString(kOriginal, "file_prefix", file_prefix);
    ini.WriteString(kOriginal, "reg_key", reg_key);
    ini.WriteString(kOriginal, "exe_rev", ExecutableRevision());
    Fin_code.Save_original(ini);
    Fin_comps.Save_original(ini);
    // On failure the result is empty and the remembered master file name stays as it was.
    if (!ini.SaveToFile(target)) return {};
    Foriginal_file_name = target;
    return target;
}

bool TLocaliser::ReadMasterFile(const std::filesystem::path& file, bool skip_unrevised) {
    const std::optional<TUnicodeIniFile> ini = TUnicodeIniFile::LoadFromFile(file);
    if (!ini) return false;
    // The default decides about a file without a revision: -1 makes the next test refuse it, 0
    // lets it through as revision 0.
    const std::int64_t revision = ini->ReadInteger(kOriginal, "revision", skip_unrevised ? -1 : 0);
    // Checked before the narrowing cast, so 2147483648 is refused instead of wrapping. It is also
    // the last way out with false: a file refused up to here has changed nothing in the localiser.
    if (revision < 0 || revision > INT32_MAX) return false;
    Frevision = static_cast<std::int32_t>(revision);
    Foriginal_date = EnUsTextToDateTime(ini->ReadString(kOriginal, "save_date")).value_or(0);
    Foriginal_date_locale = ini->ReadString(kOriginal, "save_date_locale");
    folder_name = ini->ReadString(kOriginal, "folder_name");
    // An unknown name keeps the current folder_origin.
    if (auto origin = SpecialPathByName(ini->ReadString(kOriginal, "folder_origin")))
        folder_origin = *origin;
    file_prefix = ini->ReadString(kOriginal, "file_prefix");
    reg_key = ini->ReadString(kOriginal, "reg_key");
    Fexe_rev = ini->ReadString(kOriginal, "exe_rev");
    Fin_code.Load_original(*ini);
    Fin_comps.Load_original(*ini);
    Foriginal_file_name = file.string();
    PublishTranslations();
    return true;
}

std::vector<std::filesystem::path> TLocaliser::MasterFilesBesideExecutable() const {
    return MatchingFiles(platform::ExecutableFolder(), "", kMasterSuffix);
}

std::string TLocaliser::load_original(std::string_view file_name) {
    // A named file is followed by a full Initialise. That calls back here without a name, which
    // takes the branch below and only reads, so the two do not recurse endlessly.
    if (!file_name.empty()) {
        if (!ReadMasterFile(std::filesystem::path(file_name), false)) return {};
        Initialise();
        return std::string(file_name);
    }
    // The first readable file in name order wins, and the rest are not opened.
    for (const auto& file : MasterFilesBesideExecutable())
        if (ReadMasterFile(file, false)) return file.string();
    return {};
}

bool TLocaliser::parse_original() {
    for (const auto& file : MasterFilesBesideExecutable())
        if (ReadMasterFile(file, true)) return true;
    return false;
}

std::vector<std::string> TLocaliser::GetAllOriginalFiles() const {
    std::vector<std::string> names;
    for (const auto& file : MasterFilesBesideExecutable())
        names.push_back(file.string());
    return names;
}

// ---------------------------------------------------------------------------- new files

std::unique_ptr<TLocale_file> TLocaliser::build_translation_file(std::uint32_t lcid) {
    // The new file belongs to the caller and is not added to the file list.
    auto file = std::make_unique<TLocale_file>(this);
    file->SetLocaleDefaults(lcid);
    return file;
}

std::string TLocaliser::Generate_translation_file(std::uint32_t lcid) {
    const std::unique_ptr<TLocale_file> file = build_translation_file(lcid);
    if (!file->Save()) return {};
    if (OnFileSaved) OnFileSaved(file->FQfile_name());
    return file->FQfile_name();
}

// ---------------------------------------------------------------------------- choice lists

void TLocaliser::RegisterLanguageChoice(ILanguageChoiceList* list) {
    // Null and repeated registrations are ignored; a list entered twice would get every
    // notification twice.
    if (!list || std::find(FLocaleList.begin(), FLocaleList.end(), list) != FLocaleList.end())
        return;
    FLocaleList.push_back(list);
    // Replays the files known so far and the selection, so a list registered late shows the same
    // as one registered before the scan.
    for (std::size_t i = 0; i < Flocale_files.Count(); ++i)
        list->LocaleFileAdded(Flocale_files.loc_files(i));
    list->LocaleFileSelected(selected());
}

void TLocaliser::UnregisterLanguageChoice(ILanguageChoiceList* list) {
    const auto it = std::find(FLocaleList.begin(), FLocaleList.end(), list);
    if (it == FLocaleList.end()) return;
    // Erased before the call, so the list is no longer registered when it is told to clear itself.
    FLocaleList.erase(it);
    list->LocaleFileRemoved(nullptr);
}

void TLocaliser::NotifyFileAdded(TLocale_file& file) {
    // Walks the live vector, as the two methods below do, so a list must not register or
    // unregister from inside these callbacks: that would invalidate the iterators.
    for (ILanguageChoiceList* list : FLocaleList)
        list->LocaleFileAdded(file);
}

void TLocaliser::NotifyFileRemoved(TLocale_file* file) {
    for (ILanguageChoiceList* list : FLocaleList)
        list->LocaleFileRemoved(file);
}

void TLocaliser::NotifyFileSelected(TLocale_file* file) {
    for (ILanguageChoiceList* list : FLocaleList)
        list->LocaleFileSelected(file);
}

} // namespace pelvor
