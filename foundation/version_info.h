// Version texts of executable files and the running program's own file name.
//
// Linux executables carry no version resource, so no file has a version text here; callers
// take their default. The product's own version is known to the code that builds it.
#pragma once

#include <string>

namespace pelvor {

// The "FileVersion" text of a file's version resource; false, with `text` emptied, when the
// file has none (every file on this platform).
bool GetFileVersionText(const std::string& file, std::string& text);

// The file's version text, or `default_text` when it has none.
void GetFileVersionTextDef(const std::string& file, const std::string& default_text,
                           std::string& text);

// The full path of the running executable.
std::string GetModuleFileNameStr();

} // namespace pelvor
