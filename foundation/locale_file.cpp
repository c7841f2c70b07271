/*
 * Reads, edits and writes the header of a translation file and keeps a list of such files with one
 * selected. `Load` takes in only the header section; `Apply` passes the file to the owning
 * `TLocaliser`, whose `in_code` and `in_comps` parts `Save` writes after the header. Setters
 * report changes to the owner, and a successful load or save clears its modified mark. In the
 * list, both `Select` overloads lead to `set_selected`, which asks the owner's handler, applies
 * the file and may remember the choice. The owner may be null, and then its steps are left out.
 */
#include "foundation/locale_file.h"

#include <filesystem>
#include <fstream>

#include "foundation/locale_info.h"
#include "foundation/localisation_text.h"
#include "foundation/localiser.h"
#include "foundation/path_names.h"
#include "foundation/unicode_ini_file.h"
#include "platform/registry.h"

namespace pelvor {
namespace {

constexpr std::size_t kHeaderBytes = 4096;
constexpr std::size_t kMinimumBytes = 100;
constexpr const char* kLocale = "Locale";

// The header is read from the start of the file only; a line cut by the end of the buffer
// is dropped rather than read as a shortened value.
std::optional<TUnicodeIniFile> ReadHeader(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the header is asked for, only to learn whether the file goes on.
    std::string bytes(kHeaderBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(in.gcount());
    if (count <= kMinimumBytes) return std::nullopt;
    const bool cut = count > kHeaderBytes;
    // UTF-16 units take two bytes, so of 301 bytes 300 are kept; a text without the little-endian
    // byte order mark then gets one.
    bytes.resize(std::min(count, kHeaderBytes) & ~std::size_t{1});
    if (!bytes.starts_with("\xFF\xFE")) bytes.insert(0, "\xFF\xFE");
    if (cut) {
        std::size_t end = bytes.size();
        // Steps back one unit at a time to the last CR or LF. The mark in the first two bytes
        // stays, so a cut header without a line break shrinks to the mark alone.
        while (end > 2 &&
               !(bytes[end - 1] == '\0' && (bytes[end - 2] == '\r' || bytes[end - 2] == '\n')))
            end -= 2;
        bytes.resize(end);
    }
    return TUnicodeIniFile::FromBytes(bytes);
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    // A fixed locale makes the result independent of the user's own, for example where Turkish
    // rules would pair the letter i differently.
    return LowerCaseForLCID(a, 0x0409) == LowerCaseForLCID(b, 0x0409);
}

// The machine-wide key is the fallback when the user's key cannot be opened or its closing reports
// failure. A failure there too is passed over without telling the caller.
void StoreChoice(const std::string& reg_key, const std::string& file_name) {
    platform::TRegistry user(platform::RegistryHive::CurrentUser);
    if (user.OpenKey(reg_key, true)) {
        user.WriteString("locale_file", file_name);
        if (user.CloseKey()) return;
    }
    platform::TRegistry machine(platform::RegistryHive::LocalMachine);
    if (machine.OpenKey(reg_key, true)) {
        machine.WriteString("locale_file", file_name);
        machine.CloseKey();
    }
}

} // namespace

TLocale_file::TLocale_file(TLocaliser* owner) : FOwner(owner) {}

void TLocale_file::MarkModified() {
    if (FOwner) FOwner->SetModified();
}

void TLocale_file::Set(std::string& field, std::string_view value) {
    if (field == value) return;
    field = value;
    MarkModified();
}

void TLocale_file::set_translation_date(TDateTime v) {
    if (v == Ftranslation_date) return;
    Ftranslation_date = v;
    MarkModified();
}

void TLocale_file::set_LCID(std::uint32_t v) {
    if (v == FLCID) return;
    FLCID = v;
    MarkModified();
}

void TLocale_file::set_code_page(std::int32_t v) {
    if (v == Fcode_page) return;
    Fcode_page = v;
    MarkModified();
}

// Marks a change even for an equal name and renews the full path, which `Load`, `Save` and
// `FQflag_file` work with.
void TLocale_file::set_file_name(std::string_view name) {
    Ffile_name = name;
    MarkModified();
    FFQfile_name = FOwner ? FOwner->FullPath(name) : FullPathInCurrentFolder(name);
}

std::string TLocale_file::FullPathInCurrentFolder(std::string_view name) {
    std::error_code ignored;
    std::string folder = std::filesystem::current_path(ignored).string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + std::string(name);
}

// An empty name reloads the file already set. New names are stored before the file is read, so
// they stay even when the answer is false; the other fields change only once the identifier and a
// version above 0 are confirmed.
bool TLocale_file::Load(std::string_view file_name) {
    if (!file_name.empty()) {
        Ffile_name = FileNamePart(file_name);
        FFQfile_name = file_name;
    }
    const std::optional<TUnicodeIniFile> header = ReadHeader(FFQfile_name);
    if (!header) return false;
    if (header->ReadString(kLocale, "Ident") != kLocaleFileIdent ||
        header->ReadInteger(kLocale, "version", 0) <= 0)
        return false;

    // The fields are assigned directly and not through the setters, so loading reports no
    // modification.
    Ftranslation_date =
        EnUsTextToDateTime(header->ReadString(kLocale, "translation_date")).value_or(0);
    Ftranslation_date_locale = header->ReadString(kLocale, "translation_date_locale");
    Femail = header->ReadString(kLocale, "email");
    Flocalised_language_name = header->ReadString(kLocale, "loc_name");
    Fenglish_language_name = header->ReadString(kLocale, "eng_name");
    Fcomment = unquote_literal(header->ReadString(kLocale, "comment"));
    Ftranslator_name = header->ReadString(kLocale, "translator_name");
    // A number that does not fit the field leaves the earlier value, which is also the default for
    // a missing key.
    const std::int64_t code_page = header->ReadInteger(kLocale, "code_page", Fcode_page);
    if (code_page >= INT32_MIN && code_page <= INT32_MAX)
        Fcode_page = static_cast<std::int32_t>(code_page);
    const std::int64_t lcid = header->ReadInteger(kLocale, "lang_code", FLCID);
    if (lcid >= 0 && lcid <= UINT32_MAX) FLCID = static_cast<std::uint32_t>(lcid);
    Fflag_file = header->ReadString(kLocale, "flag_file");

    if (FOwner) FOwner->ClearModified();
    FValid = true;
    return true;
}

// The date is stamped before writing and stays stamped if the save fails; the modified mark is
// cleared only on success.
bool TLocale_file::Save() {
    const TDateTime now = Now();
    Ftranslation_date = now;
    Ftranslation_date_locale = LongDateTimeText(now);

    TUnicodeIniFile ini;
    ini.WriteString(kLocale, "Ident", kLocaleFileIdent);
    ini.WriteInteger(kLocale, "version", 1);
    ini.WriteString(kLocale, "translation_date", DateTimeToEnUsText(Ftranslation_date));
    ini.WriteString(kLocale, "translation_date_locale", Ftranslation_date_locale);
    ini.WriteString(kLocale, "email", Femail);
    ini.WriteString(kLocale, "loc_name", Flocalised_language_name);
    ini.WriteString(kLocale, "eng_name", Fenglish_language_name);
    ini.WriteString(kLocale, "comment", quote_literal(Fcomment));
    ini.WriteString(kLocale, "translator_name", Ftranslator_name);
    ini.WriteInteger(kLocale, "code_page", Fcode_page);
    ini.WriteInteger(kLocale, "lang_code", FLCID);
    ini.WriteString(kLocale, "flag_file", Fflag_file);
    if (FOwner) {
        FOwner->in_code().Save(ini, true);
        FOwner->in_comps().Save(ini, true);
    }
    // A new file replaces the old one only once it is complete.
    if (FFQfile_name.empty() || !ini.SaveToFile(FFQfile_name)) return false;
    if (FOwner) FOwner->ClearModified();
    FValid = true;
    return true;
}

bool TLocale_file::Apply() {
    return FOwner && FOwner->apply_translation_file(*this);
}

// Prepares the header of a new, untranslated file. With the country name "Germany" the flag
// becomes "flag_Germany.png" and the file name the owner's prefix followed by "Germany.ini". The
// date stays 0 until `Save` stamps it.
void TLocale_file::SetLocaleDefaults(std::uint32_t lcid) {
    if (lcid == 0) lcid = UserDefaultLCID();
    const std::string country = GetLocaleInfoText(lcid, TLocaleInfo::EnglishCountryName);
    set_code_page(LCIDToAnsiCodePage(lcid));
    set_LCID(lcid);
    set_translation_date(0);
    set_email(FOwner ? FOwner->localisation_contact : std::string());
    set_english_language_name(GetLocaleInfoText(lcid, TLocaleInfo::EnglishLanguageName) + " (" +
                              country + ")");
    set_localised_language_name(GetLocaleInfoText(lcid, TLocaleInfo::NativeLanguageName) + " (" +
                                GetLocaleInfoText(lcid, TLocaleInfo::NativeCountryName) + ")");
    set_comment("EMPTY localisation file generated on " + LongDateTimeText(Now()));
    set_translator_name("Zel Team");
    set_flag_file("flag_" + country + ".png");
    set_file_name((FOwner ? FOwner->file_prefix : std::string()) + country + ".ini");
}

std::string TLocale_file::Display_string() const {
    std::string text = Flocalised_language_name;
    if (!Ftranslator_name.empty()) text += " - " + Ftranslator_name;
    if (!Femail.empty()) text += " (" + Femail + ")";
    return text;
}

std::string TLocale_file::FQflag_file() const {
    // Any folder in the flag entry is dropped, so the flag is looked for beside the locale file.
    return FilePathPart(FFQfile_name, true) + FileNamePart(Fflag_file);
}

// ---------------------------------------------------------------------------- list

TLocale_files::~TLocale_files() {
    // The selection points into `files_` and is not owned, so it is reset before the files go.
    Fselected = nullptr;
    files_.clear();
}

void TLocale_files::Add(std::unique_ptr<TLocale_file> file) {
    files_.push_back(std::move(file));
    if (FOwner) FOwner->NotifyFileAdded(*files_.back());
}

void TLocale_files::Clear() {
    Fselected = nullptr;
    files_.clear();
    if (FOwner) FOwner->NotifyFileRemoved(nullptr);
}

// The handler is asked first and can leave everything as it was. The pointer then changes before
// the owner is notified and the file applied, or `restore_original` called for null, and the
// changed event comes last. Choosing the selected file again does nothing, so this is no way to
// reapply it.
void TLocale_files::set_selected(TLocale_file* file) {
    if (file == Fselected) return;
    if (FOwner && FOwner->OnLocaleFileChanging) {
        bool allowed = true;
        FOwner->OnLocaleFileChanging(Fselected, file, allowed);
        if (!allowed) return;
    }
    Fselected = file;
    if (FOwner) {
        FOwner->NotifyFileSelected(file);
        if (file) {
            file->Apply();
            // The choice is remembered even when the file turned out not to apply.
            if (FOwner->auto_load()) StoreChoice(FOwner->reg_key, file->file_name());
        } else {
            FOwner->restore_original();
        }
        if (FOwner->OnLocaleFileChanged) FOwner->OnLocaleFileChanged(Fselected);
    }
}

// An empty name selects by the user's default locale. True means that a valid file matched, even
// if the handler then refused the change.
bool TLocale_files::Select(std::string_view file_name) {
    if (file_name.empty()) return Select(std::uint32_t{0});
    for (const auto& file : files_) {
        if (file->Valid() && SameTextIgnoringCase(file->file_name(), file_name)) {
            set_selected(file.get());
            return true;
        }
    }
    return false;
}

bool TLocale_files::Select(std::uint32_t lcid) {
    // Zero stands for the user's default locale; among several valid files for one locale the
    // first in the list wins.
    if (lcid == 0) lcid = UserDefaultLCID();
    for (const auto& file : files_) {
        if (file->Valid() && file->LCID() == lcid) {
            set_selected(file.get());
            return true;
        }
    }
    return false;
}

} // namespace pelvor
