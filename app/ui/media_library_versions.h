// The versions of the media libraries the about box lists, as the running libraries report
// them ("59.37.100"); nothing for a library the media layer does not use, or before the
// media layer has checked its libraries at start-up.
#pragma once

#include <optional>
#include <string>

namespace pelvor {

std::optional<std::string> MediaLibraryVersion(const std::string& Library);

} // namespace pelvor
