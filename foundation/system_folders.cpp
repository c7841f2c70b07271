/*
 * Turns special-folder numbers and a few fixed requests into path strings by asking the platform
 * layer on each call, with nothing cached here. The numbered requests share one table; their named
 * helpers are the same lookup with a fixed number.
 */
#include "foundation/system_folders.h"

#include <cstdlib>
#include <filesystem>

#include "platform/user_folders.h"

namespace pelvor {
namespace {

struct SpecialFolder {
    int csidl;
    std::filesystem::path (*folder)();
};

// Holds function addresses rather than paths, so a folder is resolved only when its row matches.
constexpr SpecialFolder kSpecialFolders[] = {
    {CSIDL_PERSONAL, &platform::DocumentsFolder},
    {CSIDL_FONTS, &platform::FontsFolder},
    {CSIDL_APPDATA, &platform::AppDataFolder},
    {CSIDL_COMMON_APPDATA, &platform::CommonAppDataFolder},
    {CSIDL_COMMON_DOCUMENTS, &platform::CommonDocumentsFolder},
};

} // namespace

std::string GetSpecialFolder(int csidl) {
    for (const SpecialFolder& special : kSpecialFolders)
        if (special.csidl == csidl) return special.folder().string();
    return {};
}

std::string GetWindowsDir() {
    return platform::OsFolder().string();
}
std::string GetSystemDir() {
    return platform::SystemFolder().string();
}

std::string GetSystemDirOrEnv() {
    std::string folder = GetSystemDir();
    if (folder.empty()) {
        const char* value = std::getenv("system");
        // An unset variable gives null, which must not be assigned to a string; the result then
        // stays empty.
        if (value) folder = value;
    }
    return folder;
}

std::string GetAppDataFolder() {
    return GetSpecialFolder(CSIDL_APPDATA);
}
std::string GetFontsFolder() {
    return GetSpecialFolder(CSIDL_FONTS);
}
std::string GetCommonAppDataFolder() {
    return GetSpecialFolder(CSIDL_COMMON_APPDATA);
}

} // namespace pelvor
