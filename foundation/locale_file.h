// Translation files: the header of one file (language, translator, code page) and the list
// of files found in the language folder, with the selection of one of them.
//
// A translation file is an INI file in UTF-16LE with a byte-order mark: section "Locale" (the
// header), "Global" (the entry counts) and one section per catalogue entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_time_text.h"

namespace pelvor {

class TLocaliser;

// The identification a translation file must carry in its "Locale" section.
inline constexpr std::string_view kLocaleFileIdent = "Zel Unicode localisation file";

class TLocale_file {
public:
    explicit TLocale_file(TLocaliser* owner);

    // Reads the header of `file_name` (the file last read when empty). False for a file that
    // cannot be read, of 100 bytes or fewer, or without the identification and a version.
    bool Load(std::string_view file_name);
    // Writes the header and both catalogues of the owner; false on failure (Valid unchanged).
    bool Save();
    // Asks the owner to apply this file.
    bool Apply();
    // Fills the header of a new, empty translation for `lcid` (0: the user's language).
    void SetLocaleDefaults(std::uint32_t lcid);

    TLocaliser* Owner() const { return FOwner; }
    bool Valid() const { return FValid; }
    void SetValid(bool value) { FValid = value; }
    // "native name - translator (email)", the parts after the name only when present.
    std::string Display_string() const;
    // The flag picture's path: the file's folder and the file part of flag_file.
    std::string FQflag_file() const;

    const std::string& file_name() const { return Ffile_name; }
    void set_file_name(std::string_view name);
    const std::string& FQfile_name() const { return FFQfile_name; }
    const std::string& localised_language_name() const { return Flocalised_language_name; }
    void set_localised_language_name(std::string_view v) { Set(Flocalised_language_name, v); }
    const std::string& english_language_name() const { return Fenglish_language_name; }
    void set_english_language_name(std::string_view v) { Set(Fenglish_language_name, v); }
    const std::string& translator_name() const { return Ftranslator_name; }
    void set_translator_name(std::string_view v) { Set(Ftranslator_name, v); }
    const std::string& email() const { return Femail; }
    void set_email(std::string_view v) { Set(Femail, v); }
    const std::string& comment() const { return Fcomment; }
    void set_comment(std::string_view v) { Set(Fcomment, v); }
    const std::string& flag_file() const { return Fflag_file; }
    void set_flag_file(std::string_view v) { Set(Fflag_file, v); }
    TDateTime translation_date() const { return Ftranslation_date; }
    void set_translation_date(TDateTime v);
    const std::string& translation_date_locale() const { return Ftranslation_date_locale; }
    std::uint32_t LCID() const { return FLCID; }
    void set_LCID(std::uint32_t v);
    std::int32_t code_page() const { return Fcode_page; }
    void set_code_page(std::int32_t v);

private:
    static std::string FullPathInCurrentFolder(std::string_view name);
    void Set(std::string& field, std::string_view value);
    void MarkModified();

    TLocaliser* FOwner;
    TDateTime Ftranslation_date = 0;
    std::string Ftranslation_date_locale;
    std::string Femail;
    std::string Fenglish_language_name;
    std::string Fcomment;
    std::string Ftranslator_name;
    std::string Ffile_name;
    std::int32_t Fcode_page = 0;
    std::uint32_t FLCID = 0;
    std::string Fflag_file;
    std::string FFQfile_name;
    std::string Flocalised_language_name;
    bool FValid = false;
};

// The translation files of the language folder; owns them.
class TLocale_files {
public:
    explicit TLocale_files(TLocaliser* owner) : FOwner(owner) {}
    ~TLocale_files();
    TLocale_files(const TLocale_files&) = delete;
    TLocale_files& operator=(const TLocale_files&) = delete;

    std::size_t Count() const { return files_.size(); }
    TLocale_file& loc_files(std::size_t i) const { return *files_[i]; }
    void Add(std::unique_ptr<TLocale_file> file);
    // Frees every file and forgets the selection (without selecting anything else).
    void Clear();

    TLocale_file* selected() const { return Fselected; }
    // Selects `file` (or nothing): asks the owner, applies the file, stores the choice.
    void set_selected(TLocale_file* file);
    // The first valid file of that name (any letter case); an empty name selects by the
    // user's language.
    bool Select(std::string_view file_name);
    // The first valid file of that LCID (0: the user's).
    bool Select(std::uint32_t lcid);

private:
    TLocaliser* FOwner;
    std::vector<std::unique_ptr<TLocale_file>> files_;
    TLocale_file* Fselected = nullptr;
};

} // namespace pelvor
