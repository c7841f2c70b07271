/*
 * Each folder is worked out anew on every call, from the environment first and a fixed default
 * after that. The paths are only composed, not created or checked for existence.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pelvor::platform {
namespace {
// A variable set to an empty string counts as unset, so it cannot produce an empty or relative
// folder such as "pelvor".
const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}
} // namespace

std::filesystem::path HomeFolder() {
    if (const char* home = NonEmptyEnv("HOME")) return home;
    // Reached when HOME is unset, as it can be for a service; with no usable entry the root folder
    // is the last resort.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::filesystem::path ConfigFolder() {
    if (const char* root = NonEmptyEnv("PELVOR_CONFIG_HOME")) return root;
    if (const char* xdg = NonEmptyEnv("XDG_CONFIG_HOME"))
        return std::filesystem::path(xdg) / "pelvor";
    return HomeFolder() / ".config" / "pelvor";
}

std::filesystem::path DocumentsFolder() {
    if (const char* dir = NonEmptyEnv("XDG_DOCUMENTS_DIR")) return dir;
    return HomeFolder() / "Documents";
}

std::filesystem::path AppDataFolder() {
    if (const char* dir = NonEmptyEnv("XDG_DATA_HOME")) return dir;
    return HomeFolder() / ".local" / "share";
}

std::filesystem::path CommonDocumentsFolder() {
    return DocumentsFolder();
}
std::filesystem::path CommonAppDataFolder() {
    return AppDataFolder();
}
std::filesystem::path FontsFolder() {
    return AppDataFolder() / "fonts";
}
std::filesystem::path SystemFolder() {
    return "/usr/lib";
}
std::filesystem::path OsFolder() {
    return "/etc";
}

std::filesystem::path ExecutableFolder() {
    if (const char* dir = NonEmptyEnv("PELVOR_EXE_DIR")) return dir;
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // A link to /opt/app/bin/tool gives /opt/app/bin. If the link cannot be read, the working
    // folder stands in, and that is an empty path if it fails too.
    return error ? std::filesystem::current_path(error) : exe.parent_path();
}

} // namespace pelvor::platform
