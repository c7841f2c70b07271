// Configurable path roots joined with a folder and a file name. The localiser (its language
// folder) and the log component (its files) store a Tspecial_Path as a property.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelvor {

enum Tspecial_Path : std::uint8_t {
    SP_NONE,        // the current directory
    SP_EXELOCATION, // the folder of the running executable
    SP_MYDOCUMENTS,
    SP_COMMONDOCUMENTS,
    SP_APPDATA,
    SP_COMMONAPPDATA,
    SP_WINDOWS,  // the operating system's configuration folder
    SP_SYSTEM,   // the system library folder
    SP_ABSOLUTE, // no root: the folder is used as given
};

// Root, separator, folder, separator, file. `folder` may use "\" or "/" between its pieces;
// the result is a host path. A value outside the enumeration gives an empty text.
std::string BuildSpecialPath(Tspecial_Path type, std::string_view folder, std::string_view file);

// Inserts `insert` before the extension of the file name, or appends it when there is none.
std::string InsertBeforeExt(std::string_view name, std::string_view insert);

} // namespace pelvor
