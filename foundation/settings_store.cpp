/*
 * Walks an object's published properties and hands each to a store, logging a failure and going on
 * with the rest. Also holds the registry store, which converts between properties and typed
 * registry values.
 */
#include "foundation/settings_store.h"

#include "foundation/log.h"
#include "foundation/property_stored_form.h"

namespace pelvor {

bool LoadPublishedProps(TPersistent& object, TSettingsStore& store) {
    bool all_good = true;
    for (const PropertyInfo& prop : object.PublishedProperties().All()) {
        // A missing value counts as good: the property keeps what it had, so a first run with an
        // empty store answers true.
        if (store.LoadProperty(object, prop) != StoredValueState::Bad) continue;
        AddLogFmt(LK_WARNING, "Setting %s: the stored value is not valid and was ignored",
                  prop.name);
        all_good = false;
    }
    return all_good;
}

bool SavePublishedProps(const TPersistent& object, TSettingsStore& store) {
    bool all_saved = true;
    for (const PropertyInfo& prop : object.PublishedProperties().All()) {
        if (store.SaveProperty(object, prop)) continue;
        AddLogFmt(LK_WARNING, "Setting %s could not be saved", prop.name);
        all_saved = false;
    }
    return all_saved;
}

StoredValueState TRegistrySettingsStore::LoadProperty(TPersistent& object,
                                                      const PropertyInfo& prop) {
    // Asking for the type first separates an absent value (Missing) from one that is there but
    // cannot be read (Bad).
    const auto kind = registry_.GetDataType(prop.name);
    if (!kind) return StoredValueState::Missing;
    // Stays empty when the read fails or the kind has no case below, and either one ends as Bad.
    std::optional<platform::RegValueData> value;
    switch (*kind) {
    case platform::RegValueKind::String:
        value = registry_.ReadString(prop.name);
        break;
    case platform::RegValueKind::DWord:
        value = registry_.ReadInteger(prop.name);
        break;
    case platform::RegValueKind::QWord:
        value = registry_.ReadInt64(prop.name);
        break;
    case platform::RegValueKind::Binary:
        value = registry_.ReadBinary(prop.name);
        break;
    case platform::RegValueKind::MultiString:
        value = registry_.ReadMultiString(prop.name);
        break;
    }
    return value && FromRegistryValue(object, prop, *value) ? StoredValueState::Loaded
                                                            : StoredValueState::Bad;
}

bool TRegistrySettingsStore::SaveProperty(const TPersistent& object, const PropertyInfo& prop) {
    // The form of the value picks the registry type: text as a string, 32-bit numbers as an
    // integer, the rest as bytes. The last std::get throws if a further alternative is ever added
    // without its own branch.
    auto value = ToRegistryValue(object, prop);
    if (auto* text = std::get_if<std::string>(&value))
        return registry_.WriteString(prop.name, *text);
    if (auto* dword = std::get_if<std::uint32_t>(&value))
        return registry_.WriteInteger(prop.name, *dword);
    return registry_.WriteBinary(prop.name, std::move(std::get<std::vector<std::uint8_t>>(value)));
}

} // namespace pelvor
