/*
 * Keeps the settings as an XML tree in memory: the constructor parses the file, loads read
 * elements, saves create or overwrite them, and only Commit writes the tree out.
 */
#include <pugixml.hpp>
#include <sstream>

#include "foundation/log.h"
#include "foundation/property_stored_form.h"
#include "foundation/settings_store.h"
#include "platform/atomic_file.h"

namespace pelvor {
namespace {

constexpr const char* kSettings = "Settings";

// The file name without folder and extension, made a valid element name.
std::string RootElementName(const std::filesystem::path& file) {
    std::string name = file.stem().string();
    for (char& c : name) {
        // Bytes from 0x80 up pass, so UTF-8 letters stay whole; a space, for one, turns "my
        // settings" into "my_settings".
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' ||
                           static_cast<unsigned char>(c) >= 0x80;
        if (!valid) c = '_';
    }
    // Digits, "-" and "." may stand inside an element name but not begin it, so "7days" becomes
    // "_7days".
    if (name.empty() ||
        !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') ||
          name[0] == '_' || static_cast<unsigned char>(name[0]) >= 0x80))
        name.insert(0, "_");
    return name;
}

} // namespace

class TXmlSettingsStore::Document {
public:
    pugi::xml_document xml;

    // Without a root this yields a null node, on which pugixml's child lookups give null again, so
    // LoadProperty needs no check of its own.
    pugi::xml_node Settings() const { return xml.document_element().child(kSettings); }

    // Creates only what is lacking. An existing root is used whatever its name, so a renamed file
    // keeps its old root element.
    pugi::xml_node SettingsForWriting(const std::filesystem::path& file) {
        pugi::xml_node root = xml.document_element();
        if (!root) root = xml.append_child(RootElementName(file).c_str());
        pugi::xml_node settings = root.child(kSettings);
        return settings ? settings : root.append_child(kSettings);
    }
};

TXmlSettingsStore::TXmlSettingsStore(std::filesystem::path file)
    : file_(std::move(file)), document_(std::make_unique<Document>()) {
    const pugi::xml_parse_result result = document_->xml.load_file(file_.c_str());
    loaded_ = result && document_->xml.document_element();
    // A failed parse can leave part of a tree behind; dropping it lets later saves start from an
    // empty document.
    if (!loaded_) document_->xml.reset();
}

// Defined here, where Document is a complete type that the owning pointer can delete.
TXmlSettingsStore::~TXmlSettingsStore() = default;

StoredValueState TXmlSettingsStore::LoadProperty(TPersistent& object, const PropertyInfo& prop) {
    const pugi::xml_node element = document_->Settings().child(prop.name.c_str());
    // An element that exists but is empty is not missing: its empty text goes to the parser.
    if (!element) return StoredValueState::Missing;
    return FromStoredText(object, prop, element.text().get()) ? StoredValueState::Loaded
                                                              : StoredValueState::Bad;
}

bool TXmlSettingsStore::SaveProperty(const TPersistent& object, const PropertyInfo& prop) {
    pugi::xml_node settings = document_->SettingsForWriting(file_);
    pugi::xml_node element = settings.child(prop.name.c_str());
    // Reusing the element keeps one entry per property; a second one would be hidden behind the
    // first when loading.
    if (!element) element = settings.append_child(prop.name.c_str());
    return element.text().set(ToStoredText(object, prop).c_str());
}

bool TXmlSettingsStore::Commit() {
    std::ostringstream out;
    document_->xml.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    if (platform::WriteFileAtomically(file_, out.str())) return true;
    AddLogFmt(LK_ERROR, "The settings file %s could not be written", file_.string());
    return false;
}

} // namespace pelvor
