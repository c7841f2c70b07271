// Special and system folders by the numbers and names the callers use.
#pragma once

#include <string>

namespace pelvor {

// The special folders the system asks for by number; each maps to its XDG folder.
inline constexpr int CSIDL_PERSONAL = 0x05;
inline constexpr int CSIDL_FONTS = 0x14;
inline constexpr int CSIDL_APPDATA = 0x1A;
inline constexpr int CSIDL_COMMON_APPDATA = 0x23;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x2E;

// The folder of a special-folder number above; empty for any other number.
std::string GetSpecialFolder(int csidl);

std::string GetWindowsDir();     // the operating system's configuration folder (/etc)
std::string GetSystemDir();      // the system library folder (/usr/lib)
std::string GetSystemDirOrEnv(); // GetSystemDir, or $system when that is empty
std::string GetAppDataFolder();
std::string GetFontsFolder();
std::string GetCommonAppDataFolder();

} // namespace pelvor
