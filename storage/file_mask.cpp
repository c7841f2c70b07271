/*
 * Turns a mask into an upper-case fnmatch pattern once, then matches upper-cased names against it.
 */
#include "storage/file_mask.h"

#include <fnmatch.h>

#include "foundation/unicode_text.h"

namespace pelvor {

TFileMask::TFileMask(std::string_view mask) {
    if (mask == "*.*") mask = "*";
    // Brackets are plain characters in such masks.
    for (const char c : Utf8UpperCase(mask))
        FPattern += c == '[' ? std::string("[[]") : std::string(1, c);
}

bool TFileMask::Matches(std::string_view name) const {
    // FNM_NOESCAPE keeps a backslash in the mask a plain character.
    return fnmatch(FPattern.c_str(), Utf8UpperCase(name).c_str(), FNM_NOESCAPE) == 0;
}

} // namespace pelvor
