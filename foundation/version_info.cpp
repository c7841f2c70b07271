/*
 * Answers version queries with the caller's default and finds the running program's path through
 * procfs.
 */
#include "foundation/version_info.h"

#include <filesystem>

namespace pelvor {

bool GetFileVersionText(const std::string& /*file*/, std::string& text) {
    text.clear();
    return false;
}

void GetFileVersionTextDef(const std::string& file, const std::string& default_text,
                           std::string& text) {
    if (!GetFileVersionText(file, text)) text = default_text;
}

std::string GetModuleFileNameStr() {
    std::error_code error;
    // An unreadable link gives an empty string, since the error_code overload reports the failure
    // instead of throwing.
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

} // namespace pelvor
