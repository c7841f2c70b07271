// The store of a custom encoder profile file: the root element "Doravel_profile", one element
// "ZEL_custom_profile" under it and one element per declared property whose text is its
// stored form (property_stored_form.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/settings_store.h"

namespace pelvor {

class TProfileXmlStore : public TSettingsStore {
public:
    // The largest profile file read; a profile is a few kilobytes.
    static constexpr std::uintmax_t kMaxFileSize = 1 << 20;

    // An empty document, to save into.
    TProfileXmlStore();
    ~TProfileXmlStore() override;

    // Reads `file`; false when it is missing, larger than kMaxFileSize, not XML, or not a
    // profile file (another root, no profile element).
    bool Read(const std::filesystem::path& file);
    StoredValueState LoadProperty(TPersistent& object, const PropertyInfo& prop) override;
    bool SaveProperty(const TPersistent& object, const PropertyInfo& prop) override;
    // The document as UTF-8 text with its declaration.
    std::string Text() const;

private:
    class Document;
    std::unique_ptr<Document> document_;
};

} // namespace pelvor
