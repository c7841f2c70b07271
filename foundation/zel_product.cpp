/*
 * Identifies the running executable by its file name in a small built-in table, and derives
 * registry paths, display names and site links from the matching row. The table is built on first
 * use and keeps its size afterwards, so spans and references into it stay valid. RunningProduct
 * searches it once and returns the same row from then on. The link methods instead look up the
 * site address on each call, so a changed environment variable takes effect at once.
 */
#include "foundation/zel_product.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/format.h"
#include "foundation/path_names.h"
#include "foundation/process_helpers.h"
#include "foundation/text_helpers.h"
#include "foundation/version_info.h"
#include "platform/user_folders.h"

namespace pelvor {
namespace {

constexpr std::string_view kMakerSite = "https://www.zelsoftware.example";
// Moves every link of the maker's site elsewhere (tests serve the site themselves).
constexpr const char* kMakerSiteVariable = "PELVOR_MAKER_SITE";
constexpr std::size_t kManagerRow = 1;

std::string ProductDataFolder(std::string_view product) {
    return (platform::AppDataFolder() / "Zel" / product).string();
}

// Rows made here share the version, registry key and data folder; they differ only in name,
// executable, sub-key and page. FileVersion and MajorVersion are separate literals, so a new
// version has to change both.
TZelProduct Row(std::string name, std::string exe, std::string sub_key, std::string page) {
    TZelProduct row;
    row.ProductID = 32;
    row.ProductName = std::move(name);
    row.EXEName = std::move(exe);
    row.FRegistryPath = "Pelvor";
    row.RegSubKey = std::move(sub_key);
    row.AppDataPath = ProductDataFolder("Pelvor");
    row.FileVersion = "5.0.0.0";
    row.MajorVersion = 5;
    row.FProductPage = std::move(page);
    row.UpdaterFile = "pelvor5.xml";
    return row;
}

// Row 0 is never answered; row 1 is this program; the others are the family's programs.
std::vector<TZelProduct>& Table() {
    static std::vector<TZelProduct> table = [] {
        std::vector<TZelProduct> rows;
        TZelProduct unknown;
        unknown.ProductName = "UNKNOWN";
        unknown.EXEName = "UNKNOWN";
        rows.push_back(unknown);
        // kManagerRow is the index of this row, so it must stay second: a row inserted before it
        // would change the fallback of RunningProduct.
        rows.push_back(Row("Pelvor Manager", "pelvor-manager", "Manager", "pelvor"));
        rows.push_back(Row("Pelvor Burning Engine", "Dastrel", "Engine", "pelvor"));
        rows.push_back(Row("Pelvor Launcher", "Fennock", "Launcher", "pelvor"));
        rows.push_back(Row("Pelvor Settings", "Selmora", "Settings", "pelvor"));
        return rows;
    }();
    return table;
}

std::string SiteLink(std::string_view folder, std::string_view page, std::string_view query) {
    return MakerSite() + std::string(folder) + std::string(page) + std::string(query);
}

} // namespace

std::string MakerSite() {
    const char* site = std::getenv(kMakerSiteVariable);
    // A variable that is set but empty counts as unset.
    return site && *site ? std::string(site) : std::string(kMakerSite);
}

std::string TZelProduct::RegistryPath(bool product_key_only, bool with_sub_key) const {
    if (FRegistryPath.empty()) return {};
    if (product_key_only) return Format("\\Software\\Zel\\%s", FRegistryPath);
    const std::string sub_key =
        with_sub_key && !RegSubKey.empty() ? "\\" + RegSubKey : std::string();
    // The manager's row with its sub-key gives \Software\Zel\Pelvor\5.0\Manager. The ".0" is fixed
    // text, so settings are shared by all versions with the same major number.
    return Format("\\Software\\Zel\\%s\\%d.0%s", FRegistryPath, MajorVersion, sub_key);
}

std::string TZelProduct::ProductNameWithVersion(bool major_only) const {
    if (major_only) return Format("%s %d", ProductName, MajorVersion);
    return Format("%s %s", ProductName, FileVersion);
}

std::string TZelProduct::ProductPageLink() const {
    return SiteLink("/products/", FProductPage, "?autoDetectLang=1");
}

std::string TZelProduct::HistoryPage() const {
    return SiteLink("/products/", FHistoryPage, "?autoDetectLang=1");
}

std::string TZelProduct::UpdaterFileLink() const {
    return SiteLink("/update/", UpdaterFile, "");
}

bool TZelProduct::StartURL(const std::string& link) {
    return ShellOpen(link);
}

std::span<const TZelProduct> ZelProducts() {
    return Table();
}

std::optional<std::size_t> FindProductRow(std::span<const TZelProduct> table,
                                          std::string_view exe_name, std::optional<int> major) {
    const std::string name = AsciiUpperCase(exe_name);
    const auto scan = [&](bool with_major) -> std::optional<std::size_t> {
        // The test runs before the decrement: with five rows, i takes the values 4, 3, 2 and 1, so
        // the placeholder is never compared and an empty table ends at once. Among rows of the
        // same name the last one wins.
        for (std::size_t i = table.size(); i-- > 1;) {
            if (AsciiUpperCase(table[i].EXEName) != name) continue;
            if (!with_major || table[i].MajorVersion == *major) return i;
        }
        return std::nullopt;
    };
    // A major that matches no row falls through to the name alone. The lambda dereferences `major`
    // only in the first pass, which this test guards.
    if (major)
        if (auto row = scan(true)) return row;
    return scan(false);
}

const TZelProduct& RunningProduct() {
    static std::once_flag found;
    static TZelProduct* row = nullptr;
    std::call_once(found, [] {
        const std::string exe = GetModuleFileNameStr();
        std::vector<TZelProduct>& table = Table();
        // Linux executables carry no version information, so the name alone decides unless
        // a version text is found.
        std::string version;
        const bool has_version = GetFileVersionText(exe, version);
        std::optional<int> major;
        if (has_version) major = std::atoi(version.c_str());
        const auto index = FindProductRow(table, FileNameNoExt(exe), major);
        row = &table[index.value_or(kManagerRow)];
        // Only a row matched by name takes the version found in the file; the fallback row keeps
        // its built-in one.
        if (index && has_version) row->FileVersion = version;
    });
    return *row;
}

} // namespace pelvor
