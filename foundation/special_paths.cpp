/*
 * Joins a root chosen by type with a folder and a file name. Backslashes in the folder become
 * slashes, and a separator is added after the root and after the folder where one is missing.
 */
#include "foundation/special_paths.h"

#include <filesystem>

#include "foundation/path_names.h"
#include "platform/user_folders.h"

namespace pelvor {
namespace {

std::string WithTrailingSeparator(std::string path) {
    // An empty path becomes "/", so an absolute type with an empty folder puts the file in the
    // root directory.
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string HostFolder(std::string_view folder) {
    std::string host(folder);
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

std::filesystem::path Root(Tspecial_Path type) {
    using namespace platform;
    std::error_code ignored;
    switch (type) {
    case SP_NONE:
        return std::filesystem::current_path(ignored);
    case SP_EXELOCATION:
        return ExecutableFolder();
    case SP_MYDOCUMENTS:
        return DocumentsFolder();
    case SP_COMMONDOCUMENTS:
        return CommonDocumentsFolder();
    case SP_APPDATA:
        return AppDataFolder();
    case SP_COMMONAPPDATA:
        return CommonAppDataFolder();
    case SP_WINDOWS:
        return OsFolder();
    case SP_SYSTEM:
        return SystemFolder();
    case SP_ABSOLUTE:
        break;
    }
    return {};
}

} // namespace

std::string BuildSpecialPath(Tspecial_Path type, std::string_view folder, std::string_view file) {
    // The type is stored as a byte and can hold a number that Root has no case for.
    if (type > SP_ABSOLUTE) return {};
    std::string path;
    if (type != SP_ABSOLUTE) path = WithTrailingSeparator(Root(type).string());
    // With an empty folder the path already ends in the root's separator, so none is doubled.
    path = WithTrailingSeparator(path + HostFolder(folder));
    return path + std::string(file);
}

// Only a dot of the file name counts: the folders above it may hold dots of their own
// (~/.local/share).
std::string InsertBeforeExt(std::string_view name, std::string_view insert) {
    return RemoveFileExt(name) + std::string(insert) + FileExtPart(name);
}

} // namespace pelvor
