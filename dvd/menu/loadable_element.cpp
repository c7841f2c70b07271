#include "dvd/menu/loadable_element.h"

#include <cstdio>
#include <filesystem>

#include "dvd/menu/menu_scene.h"
#include "foundation/path_names.h"
#include "foundation/published_props_compare.h"
#include "media/streams/multimedia_interfaces.h"

namespace pelvor {
namespace {

constexpr std::string_view kLoadablePrototypePrefixes[] = {"[ZEL-DVD]:\\", "[ZEL-BD]:\\"};

bool LoadableFileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

bool HasPrototypePrefix(const std::string& value) {
    for (std::string_view prefix : kLoadablePrototypePrefixes)
        if (value.starts_with(prefix)) return true;
    return false;
}

// "folder/name_040C.ext" for locale 1036.
std::string LoadableLocaleVariantName(const std::string& path, std::int32_t locale) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "_%04X", static_cast<unsigned>(locale) & 0xFFFFu);
    return FilePathPart(path, true) + FileNameNoExt(path) + hex + FileExtPart(path);
}

} // namespace

bool TLoadable_element::Equal(const TLoadable_element& other) const {
    return SamePublishedProps(this, &other);
}

std::string TLoadable_element::LocalizedFileOf(const std::string& path) const {
    // A template names its files relative to itself: relative names and the bare-name
    // fallback are looked up in its folder, never in the process's working folder.
    const std::string folder = TemplateFolderOf(parent_video_scene());
    const bool relative = !path.starts_with('/') && !path.starts_with('\\');
    if (relative && folder.empty()) return {};
    std::string result = relative ? MakeAbsolutePath(folder, path) : path;
    if (FLocale != 0) {
        const std::string variant = LoadableLocaleVariantName(result, FLocale);
        if (LoadableFileExists(variant)) result = variant;
    }
    if (LoadableFileExists(result)) return result;
    if (folder.empty()) return {};
    const std::string bare = IncludeBackslash(folder) + FileNamePart(result);
    return LoadableFileExists(bare) ? bare : std::string{};
}

std::string TLoadable_element::Getlocalized_file_name() const {
    if (auto adapter = InputFileAdapter()) {
        if (adapter->CheckPrototype(FValue)) return FValue;
        if (HasPrototypePrefix(FValue)) return {};
    }
    if (FValue.empty()) return {};
    return LocalizedFileOf(FValue);
}

const PropertyTable& TLoadable_element::Table() {
    static const PropertyTable table(
        "TLoadable_element",
        {
            Prop("name", &TLoadable_element::name, &TLoadable_element::Setname),
            Prop("value", &TLoadable_element::value, &TLoadable_element::Setvalue),
            Prop("customizable", &TLoadable_element::customizable,
                 &TLoadable_element::Setcustomizable, false),
            Prop("constant", &TLoadable_element::constant, &TLoadable_element::Setconstant, false),
            Prop("Locale", &TLoadable_element::Locale, &TLoadable_element::SetLocale, 0),
        });
    return table;
}

} // namespace pelvor
