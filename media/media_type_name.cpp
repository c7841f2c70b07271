/*
 * Turns a media type number into its name by shifting it one place: -1 lands on index 0, and 4 on
 * index 5, the last.
 */
#include "media/media_type_name.h"

#include <array>

namespace pelvor {

std::optional<std::string_view> MediaTypeName(int type) {
    static constexpr std::array<std::string_view, 6> names{"unknown", "video",    "audio",
                                                           "data",    "subtitle", "attachment"};
    const int index = type + 1;
    if (index < 0 || index >= static_cast<int>(names.size())) return std::nullopt;
    return names[static_cast<std::size_t>(index)];
}

} // namespace pelvor
