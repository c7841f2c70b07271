// Where a settings object's declared properties are kept: the registry, an INI file or an
// XML file. Every store keeps one entry per property, named exactly as the property, in the
// stored forms of property_stored_form.h.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/declared_properties.h"
#include "platform/registry.h"

namespace pelvor {

class TUnicodeIniFile;

enum class StoredValueState { Missing, Loaded, Bad };

class TSettingsStore {
public:
    virtual ~TSettingsStore() = default;
    // Missing leaves the property as it is; Bad (a value of another type, or one that does
    // not parse) leaves it as well.
    virtual StoredValueState LoadProperty(TPersistent& object, const PropertyInfo& prop) = 0;
    // False when the value cannot be kept in this store.
    virtual bool SaveProperty(const TPersistent& object, const PropertyInfo& prop) = 0;
};

// Loads every property the store holds. A bad value is logged and skipped, so it costs that
// value only; the answer is false when there was one.
bool LoadPublishedProps(TPersistent& object, TSettingsStore& store);
// Saves every property; false when one could not be kept (the others are saved).
bool SavePublishedProps(const TPersistent& object, TSettingsStore& store);

// The values of an open registry key.
class TRegistrySettingsStore : public TSettingsStore {
public:
    explicit TRegistrySettingsStore(platform::TRegistry& registry) : registry_(registry) {}
    StoredValueState LoadProperty(TPersistent& object, const PropertyInfo& prop) override;
    bool SaveProperty(const TPersistent& object, const PropertyInfo& prop) override;

private:
    platform::TRegistry& registry_;
};

// The section "Settings" of an INI file (UTF-8, or UTF-16 with its mark), one "name=value"
// line per property. Other sections of the file are kept when it is saved.
class TIniSettingsStore : public TSettingsStore {
public:
    // Reads the file; a missing file reads as empty.
    explicit TIniSettingsStore(std::filesystem::path file);
    ~TIniSettingsStore() override;
    StoredValueState LoadProperty(TPersistent& object, const PropertyInfo& prop) override;
    // False for a text with a line break, which a line of an INI file cannot hold.
    bool SaveProperty(const TPersistent& object, const PropertyInfo& prop) override;
    // Writes the file (through a temporary file).
    bool Commit();

private:
    std::filesystem::path file_;
    std::unique_ptr<TUnicodeIniFile> ini_;
};

// An XML file: a root element named after the file, an element "Settings" under it and one
// element per property whose text is the value.
class TXmlSettingsStore : public TSettingsStore {
public:
    explicit TXmlSettingsStore(std::filesystem::path file);
    ~TXmlSettingsStore() override;
    // False when the file does not exist or is not XML.
    bool Loaded() const { return loaded_; }
    StoredValueState LoadProperty(TPersistent& object, const PropertyInfo& prop) override;
    bool SaveProperty(const TPersistent& object, const PropertyInfo& prop) override;
    // Writes the file (through a temporary file).
    bool Commit();

private:
    class Document;
    std::filesystem::path file_;
    std::unique_ptr<Document> document_;
    bool loaded_ = false;
};

} // namespace pelvor
