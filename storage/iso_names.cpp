/*
 * Maps a long name to an ISO 9660 identifier in two steps: the name is split into base and
 * extension, then each part is cut to its limit and mapped character by character. Files keep the
 * extension, folders drop it. Other names are not looked at, so two names can come out the same
 * and the caller has to keep them apart.
 */
#include "storage/iso_names.h"

#include <algorithm>

namespace pelvor {
namespace {

struct NameParts {
    std::u16string Base;
    std::u16string Extension;
};

// Splits at the last "." that is not the final character, ignoring a ";<digit>" version.
NameParts Split(std::u16string_view name, bool keepExtension) {
    std::u16string_view core = name;
    const std::size_t n = name.size();
    if (n >= 2 && name[n - 2] == u';' && name[n - 1] >= u'0' && name[n - 1] <= u'9')
        core = name.substr(0, n - 2);
    const std::size_t dot = core.rfind(u'.');
    if (dot == std::u16string_view::npos || dot + 1 == core.size())
        return {std::u16string(name), {}};
    return {std::u16string(core.substr(0, dot)),
            keepExtension ? std::u16string(core.substr(dot + 1)) : std::u16string()};
}

bool Allowed(char c, bool relaxed) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') return true;
    return relaxed && (c == '#' || c == '-' || c == '~');
}

// Cut to MaxLength characters and mapped to the identifier's character set.
std::string Identifier(std::u16string_view part, std::size_t maxLength, bool relaxed) {
    std::string out;
    for (std::size_t i = 0; i < part.size() && out.size() < maxLength; ++i) {
        char16_t c = part[i];
        // A surrogate pair is one character, and it is not ASCII either.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < part.size()) ++i;
        // The "?" is in neither character set, so whatever is not ASCII ends up as "_".
        char ascii = c < 0x80 ? static_cast<char>(c) : '?';
        if (ascii >= 'a' && ascii <= 'z') ascii = static_cast<char>(ascii - 'a' + 'A');
        out += Allowed(ascii, relaxed) ? ascii : '_';
    }
    return out;
}

} // namespace

std::string IsoFileName(std::u16string_view name, bool level1, bool relaxed) {
    if (name.empty()) return {};
    const NameParts parts = Split(name, true);
    const std::size_t extensionLimit = level1 ? 3 : 8;
    // The extension comes first because the base gets what it leaves. Beyond level 1 the whole may
    // have 31 characters: "TXT" leaves 30 - 3 = 27 for the base, and 27 + 1 + 3 = 31.
    const std::string extension = Identifier(parts.Extension, extensionLimit, relaxed);
    std::size_t baseLimit = 8;
    if (!level1) baseLimit = extension.empty() ? 31 : 30 - extension.size();
    const std::string base = Identifier(parts.Base, baseLimit, relaxed);
    return extension.empty() ? base : base + "." + extension;
}

std::string IsoFolderName(std::u16string_view name, bool level1, bool relaxed) {
    if (name.empty()) return {};
    return Identifier(Split(name, false).Base, level1 ? 8 : 31, relaxed);
}

} // namespace pelvor
