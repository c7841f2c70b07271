/*
 * Finds programs installed beside this one. Paths come from values under a shared registry key, in
 * the machine or user hive, with a default programs folder as the last resort. Most results are
 * candidates only: the file named may not exist, so callers must be ready for that.
 */
#include "foundation/sibling_programs.h"

#include <cstdlib>
#include <optional>

#include "foundation/long_path_files.h"
#include "foundation/path_names.h"
#include "foundation/version_info.h"
#include "platform/registry.h"

namespace pelvor {
namespace {

constexpr std::string_view kFamilyKey = "\\SOFTWARE\\Zel";

// The value under the family key of a hive; nothing when the key does not open.
std::optional<std::string> FamilyValue(platform::RegistryHive hive, std::string_view name) {
    platform::TRegistry registry(hive);
    if (!registry.OpenKeyReadOnly(kFamilyKey)) return std::nullopt;
    // A key that opens without the value gives an empty string, not nothing; FindSiblingProgram
    // treats the two differently.
    return registry.ReadString(name).value_or(std::string());
}

// Relative paths are written with backslashes, so "Tools\x.exe" becomes "Tools/x.exe" before it is
// joined to the default folder.
std::string HostSeparators(std::string_view path) {
    std::string host(path);
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

// A configured folder (or any file in it) made into the path of `file_name` there. An empty
// value stays empty: a folder nobody configured is never probed.
std::string InConfiguredFolder(const std::string& path, std::string_view file_name) {
    if (path.empty()) return path;
    return IncludeBackslash(path) + std::string(file_name);
}

std::string WithFileName(const std::string& path, std::string_view file_name) {
    return FilePathPart(path, true) + std::string(file_name);
}

} // namespace

std::string SiblingProgramsFolder() {
    const char* root = std::getenv("PELVOR_PROGRAMS_DIR");
    // An environment variable that is set but empty counts as not set.
    return IncludeBackslash(root && *root ? root : "/opt") + "Zel/";
}

// Each step runs only while the path so far names no file: the machine value as a file, then as a
// folder holding `file_name`, the same two for the user value, and last the default folder. The
// last candidate is returned without a check.
std::string FindSiblingProgram(std::string_view value_name, std::string_view relative_path) {
    const std::string file_name = FileNamePart(relative_path);
    std::string path =
        FamilyValue(platform::RegistryHive::LocalMachine, value_name).value_or(std::string());
    if (!FileExistsLong(path)) path = InConfiguredFolder(path, file_name);
    if (!FileExistsLong(path))
        path = FamilyValue(platform::RegistryHive::CurrentUser, value_name).value_or(path);
    // When the user's key does not open, the machine candidate is kept; when it opens without the
    // value, the path becomes empty and the default folder follows.
    if (!FileExistsLong(path)) path = InConfiguredFolder(path, file_name);
    if (!FileExistsLong(path)) path = SiblingProgramsFolder() + HostSeparators(relative_path);
    return path;
}

std::string ConfiguredProgramPath(std::string_view value_name) {
    // The user's value wins here, while FindSiblingProgram asks the machine hive first. An empty
    // value falls through to the next hive, and the path found is not checked on disk.
    for (const auto hive :
         {platform::RegistryHive::CurrentUser, platform::RegistryHive::LocalMachine})
        if (auto configured = FamilyValue(hive, value_name); configured && !configured->empty())
            return *configured;
    return {};
}

std::string BurnProgramPath() {
    // The engine runs outside the family's install folders on Linux: a configured path is
    // taken as it stands.
    if (std::string configured = ConfiguredProgramPath(kBurnEngineValue); !configured.empty())
        return configured;
    // Several programs share this one registry value, which may name another program in the
    // folder. Only its folder is kept and the wanted file name put in, so a value ending in
    // "Fennock.exe" still leads to "Dastrel.exe".
    return WithFileName(FindSiblingProgram("Pelvor", "Pelvor\\5\\Dastrel.exe"), "Dastrel.exe");
}

std::string LauncherProgramPath() {
    return WithFileName(FindSiblingProgram("Pelvor", "Pelvor\\5\\Fennock.exe"), "Fennock.exe");
}

std::string SettingsProgramPath() {
    return WithFileName(FindSiblingProgram("Pelvor", "Pelvor\\5\\Selmora.exe"), "Selmora.exe");
}

std::string ManagerProgramPath() {
    // Looks for a program with the file name of the running module, so the result follows a
    // renamed executable.
    const std::string own_name = FileNamePart(GetModuleFileNameStr());
    return WithFileName(FindSiblingProgram("Pelvor", "Pelvor\\5\\" + own_name), own_name);
}

std::string MediaPlayerProgramPath() {
    // This value belongs to one program, so a file it names is taken under its own name.
    return FindSiblingProgram("Zel Media Player", "Zel Media Player\\1\\kru.exe");
}

std::string DriveToolProgramPath() {
    return FindSiblingProgram("Varnisk", "Tools\\varnisk.exe");
}

std::string EraseToolFolder() {
    const std::string value =
        FamilyValue(platform::RegistryHive::LocalMachine, "Orlith").value_or(std::string());
    return FilePathPart(value, true);
}

std::string EraseToolProgramPath() {
    const std::string folder = EraseToolFolder();
    // An empty folder is passed on as it is; a bare file name would look like a relative path.
    return folder.empty() ? folder : folder + "orlith.exe";
}

std::string PreviousProductInstallDir() {
    std::string folder = ExcludeBackslash(
        FamilyValue(platform::RegistryHive::LocalMachine, "Tarvel").value_or(std::string()));
    // Unlike the program paths, both candidates must exist on disk; empty means neither does.
    if (!folder.empty() && DirectoryExistsLong(folder)) return folder;
    folder = SiblingProgramsFolder() + "Tarvel";
    return DirectoryExistsLong(folder) ? folder : std::string();
}

} // namespace pelvor
