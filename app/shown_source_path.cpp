/*
 * Splits a source reference and words its two parts in the user's language.
 */
#include "app/shown_source_path.h"

#include <algorithm>

#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "storage/source_lines.h"

namespace pelvor {

std::string ShownSourcePath(const std::string& source) {
    std::string image, inner;
    if (!SplitIsoSourcePath(source, image, inner)) return source;
    std::replace(inner.begin(), inner.end(), '\\', '/');
    // With nothing but slashes the search gives npos, and erase empties the name.
    inner.erase(0, inner.find_first_not_of('/'));
    return SafeFormat(localise_string("%s in the image %s"), inner, image);
}

} // namespace pelvor
