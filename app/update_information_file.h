// The update-information file that the "-co" switch keeps in the program's folder: text
// lines, the newest version on top, each "version TAB date and time".
#pragma once

#include <filesystem>
#include <string_view>

#include "foundation/date_time.h"

namespace pelvor {

// Puts the running version on top of the file (made when missing) unless the file already
// names that version or a newer one. The file is replaced whole; false when that failed.
bool WriteUpdateInformationFile(const std::filesystem::path& file, std::string_view running_version,
                                TDateTime now);

} // namespace pelvor
