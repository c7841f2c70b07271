// Rules that turn a file or folder name into an ISO 9660 identifier.
//
// Identifiers are upper-case d-characters (plus "#", "-" and "~" with the relaxed set), in
// the 8.3 form of interchange level 1 or the 31-character form of the longer levels.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

std::string IsoFileName(std::u16string_view Name, bool Level1, bool Relaxed);
std::string IsoFolderName(std::u16string_view Name, bool Level1, bool Relaxed);

} // namespace pelvor
