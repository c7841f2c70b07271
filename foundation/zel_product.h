// Who the running program is: its row of the product table, which gives the registry key of
// its settings, its name with version and the pages of the maker's site that belong to it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelvor {

struct TZelProduct {
    std::int32_t ProductID = 0;
    std::string ProductName;
    std::string EXEName;       // executable base name, no folder, no extension
    std::string FRegistryPath; // the product's key under "\Software\Zel"
    std::string RegSubKey;     // optional sub-key of the versioned key
    std::string AppDataPath;   // per-user data folder of the product
    std::string FileVersion;
    std::int16_t MajorVersion = 0;
    std::string FProductPage;
    std::string UpdaterFile;
    std::string FHistoryPage;

    // Empty when the product has no key; "\Software\Zel\<key>" with `product_key_only`;
    // otherwise "\Software\Zel\<key>\<major>.0", followed by "\<sub-key>" with
    // `with_sub_key` when there is one.
    std::string RegistryPath(bool product_key_only, bool with_sub_key) const;
    // "<name> <major>" with `major_only`, else "<name> <file version>".
    std::string ProductNameWithVersion(bool major_only) const;
    std::string ProductPageLink() const;
    std::string HistoryPage() const;
    std::string UpdaterFileLink() const;
    // Opens the link in the desktop's browser.
    static bool StartURL(const std::string& link);
};

// The address of the maker's site that every link of the record starts with, without a
// trailing "/"; the environment variable PELVOR_MAKER_SITE replaces it.
std::string MakerSite();

// The rows of the product table; row 0 is a placeholder that is never answered.
std::span<const TZelProduct> ZelProducts();

// The row of the product table that describes `exe_name` (compared without regard to case):
// rows are scanned from the last to row 1, first for the name and `major` together, then
// for the name alone. Nothing when no row names the executable.
std::optional<std::size_t> FindProductRow(std::span<const TZelProduct> table,
                                          std::string_view exe_name, std::optional<int> major);

// The running program's row, found once. A program whose executable carries another name
// (a renamed copy, a test) gets this program's own row, so its settings path stays
// "\Software\Zel\Pelvor\5.0".
const TZelProduct& RunningProduct();

} // namespace pelvor
