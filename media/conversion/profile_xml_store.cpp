/*
 * Keeps one XML document in memory and moves property values between it and an object as text. The
 * constructor builds an empty profile element to save into, while Read replaces the document by a
 * file's. Loading therefore needs a successful Read first, and Text is called once the properties
 * have been saved.
 */
#include "media/conversion/profile_xml_store.h"

#include <pugixml.hpp>
#include <sstream>

#include "foundation/property_stored_form.h"

namespace pelvor {
namespace {

// Read compares the file with these names, so changing one makes existing profile files
// unreadable.
constexpr const char* kRoot = "Doravel_profile";
constexpr const char* kProfile = "ZEL_custom_profile";

} // namespace

// Defined here to keep pugixml out of the header. The profile node is a handle into xml and means
// nothing once that document is reset.
class TProfileXmlStore::Document {
public:
    pugi::xml_document xml;
    pugi::xml_node profile;
};

TProfileXmlStore::TProfileXmlStore() : document_(std::make_unique<Document>()) {
    document_->profile = document_->xml.append_child(kRoot).append_child(kProfile);
}

TProfileXmlStore::~TProfileXmlStore() = default;

bool TProfileXmlStore::Read(const std::filesystem::path& file) {
    Document& document = *document_;
    // Both are cleared first, so after a failed read LoadProperty reports Missing and SaveProperty
    // refuses, instead of working on the former document.
    document.xml.reset();
    document.profile = {};
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxFileSize) return false;
    if (!document.xml.load_file(file.c_str())) return false;
    const pugi::xml_node root = document.xml.document_element();
    if (std::string_view(root.name()) != kRoot) return false;
    document.profile = root.child(kProfile);
    return bool(document.profile);
}

StoredValueState TProfileXmlStore::LoadProperty(TPersistent& object, const PropertyInfo& prop) {
    const pugi::xml_node element = document_->profile.child(prop.name.c_str());
    if (!element) return StoredValueState::Missing;
    return FromStoredText(object, prop, element.text().get()) ? StoredValueState::Loaded
                                                              : StoredValueState::Bad;
}

bool TProfileXmlStore::SaveProperty(const TPersistent& object, const PropertyInfo& prop) {
    if (!document_->profile) return false;
    // An element already there is reused, so saving a property twice leaves one element with the
    // later value.
    pugi::xml_node element = document_->profile.child(prop.name.c_str());
    if (!element) element = document_->profile.append_child(prop.name.c_str());
    return element.text().set(ToStoredText(object, prop).c_str());
}

std::string TProfileXmlStore::Text() const {
    std::ostringstream out;
    // XML 1.0 has no way to write control characters other than tab and line breaks.
    document_->xml.save(out, "  ", pugi::format_default | pugi::format_skip_control_chars,
                        pugi::encoding_utf8);
    return out.str();
}

} // namespace pelvor
