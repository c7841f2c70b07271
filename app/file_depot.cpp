/*
 * Locates a list file through the registry and consumes it. Taking renames the file aside before
 * reading, so its text is handed over once and the original name is free again.
 */
#include "app/file_depot.h"

#include <filesystem>
#include <system_error>

#include "foundation/path_names.h"
#include "foundation/system_folders.h"
#include "platform/registry.h"

namespace pelvor {
namespace fs = std::filesystem;

std::string DepotFilePath() {
    platform::TRegistry registry;
    if (!registry.OpenKey("\\Software\\Zel", true)) return {};
    std::string path = registry.ReadString("shlDepotFile").value_or("");
    // A missing value and an empty one are treated alike: the default path is used and stored.
    if (path.empty()) {
        path = IncludeBackslash(GetCommonAppDataFolder()) + "Zel/depotfile.qvc";
        registry.WriteString("shlDepotFile", path);
    }
    return path;
}

std::optional<std::string> TakeAwayFile(const std::string& fileName) {
    std::string taken = fileName + ".importing";
    std::error_code error;
    // Tries ".importing", then ".importing1", ".importing2" and so on, so a leftover is not
    // overwritten.
    for (int n = 1; fs::exists(taken, error); ++n)
        taken = fileName + ".importing" + std::to_string(n);
    fs::rename(fileName, taken, error);
    if (error) return std::nullopt;
    return taken;
}

std::optional<TListFileText> TakeFileDepot(const std::string& depotPath) {
    const auto taken = TakeAwayFile(depotPath);
    if (!taken) return std::nullopt;
    TListFileText text;
    std::error_code error;
    if (!ReadListFileText(*taken, text)) {
        // An unreadable file goes back under its old name, where a later call can find it.
        fs::rename(*taken, depotPath, error);
        return std::nullopt;
    }
    fs::remove(*taken, error);
    return text;
}

} // namespace pelvor
