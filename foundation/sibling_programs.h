// Where the other programs of the product family are installed: the family's install key in
// the machine registry, then in the user's registry, then a fixed folder under the programs
// root. Every call reads the registry again.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// The folder the family installs into when the registry names none: $PELVOR_PROGRAMS_DIR
// (tests) or /opt, followed by "Zel/".
std::string SiblingProgramsFolder();

// The full path of a program of the family, from the registry value `value_name` under
// "\SOFTWARE\Zel" (a file, or the folder that holds the file of `relative_path`), else
// SiblingProgramsFolder() + `relative_path`. The answer may name a file that does not exist;
// callers test it.
std::string FindSiblingProgram(std::string_view value_name, std::string_view relative_path);

// The values under "\SOFTWARE\Zel" that name programs by their full paths: the burn engine
// and the programs of the Tools menu.
inline constexpr const char* kBurnEngineValue = "BurnEngine";
inline constexpr const char* kSettingsProgramValue = "SettingsProgram";
inline constexpr const char* kEraseProgramValue = "EraseProgram";

// A program configured by its full path: the string value `value_name` under "\SOFTWARE\Zel"
// (user hive, then machine hive) as it stands; empty when neither hive sets one.
std::string ConfiguredProgramPath(std::string_view value_name);

// ConfiguredProgramPath(kBurnEngineValue), else the family's folder rule.
std::string BurnProgramPath();
std::string LauncherProgramPath();
std::string SettingsProgramPath();
std::string ManagerProgramPath();
std::string MediaPlayerProgramPath();
std::string DriveToolProgramPath();
// The erasing tool's folder, with a trailing separator, from the machine registry alone;
// empty when the registry names none.
std::string EraseToolFolder();
// Empty when the registry names no folder.
std::string EraseToolProgramPath();
// The install folder of the family's earlier product, without a trailing separator; empty
// when neither the registry nor the fixed default names an existing folder.
std::string PreviousProductInstallDir();

} // namespace pelvor
