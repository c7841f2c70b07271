/*
 * Keeps the INI file in memory: the constructor reads it once, loads and saves work on that copy,
 * and saved values reach the disk only through Commit.
 */
#include "foundation/log.h"
#include "foundation/property_stored_form.h"
#include "foundation/settings_store.h"
#include "foundation/unicode_ini_file.h"
#include "platform/atomic_file.h"

namespace pelvor {
namespace {

constexpr std::string_view kSection = "Settings";

} // namespace

TIniSettingsStore::TIniSettingsStore(std::filesystem::path file) : file_(std::move(file)) {
    auto ini = TUnicodeIniFile::LoadFromFile(file_);
    ini_ = std::make_unique<TUnicodeIniFile>(ini ? std::move(*ini) : TUnicodeIniFile());
}

// Defined here because the header only declares TUnicodeIniFile, and the owning pointer needs the
// whole type to delete it.
TIniSettingsStore::~TIniSettingsStore() = default;

StoredValueState TIniSettingsStore::LoadProperty(TPersistent& object, const PropertyInfo& prop) {
    if (!ini_->ValueExists(kSection, prop.name)) return StoredValueState::Missing;
    return FromStoredText(object, prop, ini_->ReadString(kSection, prop.name))
               ? StoredValueState::Loaded
               : StoredValueState::Bad;
}

bool TIniSettingsStore::SaveProperty(const TPersistent& object, const PropertyInfo& prop) {
    const std::string text = ToStoredText(object, prop);
    // Checked before the write, so a refused text leaves the entry's earlier value in place.
    if (text.find_first_of("\r\n") != std::string::npos) return false;
    ini_->WriteString(kSection, prop.name, text);
    return true;
}

bool TIniSettingsStore::Commit() {
    if (platform::WriteFileAtomically(file_, ini_->ToText())) return true;
    AddLogFmt(LK_ERROR, "The settings file %s could not be written", file_.string());
    return false;
}

} // namespace pelvor
