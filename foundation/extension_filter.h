// A registry of file extensions, each with a description, a set of category numbers and an
// optional group. It builds the filter texts of file dialogs and answers whether a file
// name has a registered extension.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

// Category numbers 0..255; their meaning is the caller's.
using TExtensionTypes = std::bitset<256>;

struct TExtensiongroup {
    std::string Description;
    std::int32_t Count = 0;       // entries whose group this is
    const void* Opaque = nullptr; // the caller's key for the group
};

struct TExtensionEntry {
    std::string Extension; // without dot; may hold the wildcards "*" and "?"
    std::string Description;
    TExtensionTypes ExtensionTypes;
    TExtensiongroup* Extensiongroup = nullptr; // not owned
    bool Included = true;
    bool Enabled = true; // a disabled entry never matches a file name
};

enum class TFilterSortType : std::uint8_t { fstNone, fstBoth, fstDescription, fstExtension };

enum TFilterOption : std::uint8_t {
    foIncludeAll = 1 << 0,
    foIncludeAnyFiles = 1 << 1,
    foCompactByGroup = 1 << 2,
    foIncludeExtension = 1 << 3,
};
using TFilterOptions = std::uint8_t; // TFilterOption bits

using TExtensionEntryList = std::vector<TExtensionEntry*>;

// One line of a file dialog's type list.
struct TFileTypeItem {
    std::string DisplayName;
    std::string FileMask;
    bool operator==(const TFileTypeItem&) const = default;
};

class TExtensionFilter {
public:
    TExtensionFilter();

    void Clear();

    // The group with this key (when not null), else with this description, else a new one;
    // it takes both values.
    TExtensiongroup* RegisterExtensiongroup(std::string_view Description, const void* Opaque);
    // The first registration of an extension wins unless `ReplaceExisting` is set.
    void RegisterExtension(std::string_view Extension, std::string_view Description,
                           const TExtensionTypes& ExtTypes, TExtensiongroup* Extgroup,
                           bool ReplaceExisting = false);
    void UnregisterExtension(std::string_view Extension);
    // Removing groups leaves their entries registered without a group.
    void UnregisterExtensiongroup(const TExtensiongroup* group);
    void UnregisterExtensiongroupByOpaque(const void* Opaque);
    void UnregisterExtensiongroupByDescription(std::string_view Description);

    TExtensiongroup* FindExtensiongroupByOpaque(const void* Opaque) const;
    TExtensiongroup* FindExtensiongroupByDescription(std::string_view Description) const;
    TExtensionEntry* FindExtensionEntry(std::string_view Extension) const;
    // An index outside the list raises std::out_of_range.
    TExtensiongroup& GetExtentiongroup(std::size_t Index) const;
    TExtensionEntry& GetExtensionEntry(std::size_t Index) const;
    // The entries of the group at `index`; all entries when there is no such group.
    TExtensionEntryList GetGroupList(std::size_t index) const;
    std::size_t group_count() const { return groups_.size(); }
    std::size_t ext_count() const { return entries_.size(); }

    // The categories of the first enabled entry matching the name's extension.
    TExtensionTypes GetExtensionTypes(std::string_view aFileName) const;
    bool Matches(std::string_view aFileName) const;
    // Only entries of the group with this key count (null: all entries).
    bool Matches(std::string_view aFileName, const void* ExtgroupOpaque) const;
    // Additionally the entry must share a category with `ExtTypes`.
    bool Matches(std::string_view aFileName, const TExtensionTypes& ExtTypes,
                 const void* ExtgroupOpaque) const;

    // The classic dialog filter: "title|pattern|title|pattern".
    std::string BuildExtFilter(const TExtensionTypes& ExtTypes, TFilterSortType SortType,
                               TFilterOptions Options, const void* ExtgroupOpaque) const;
    // The same items as BuildExtFilter, as a type list for the newer file dialog.
    void BuildExtFilterforVistaDlg(const TExtensionTypes& ExtTypes, TFilterSortType SortType,
                                   TFilterOptions Options, const void* ExtgroupOpaque,
                                   std::vector<TFileTypeItem>& FileTypes) const;

    std::string AllFilesString;
    std::string AnyFilesString;

private:
    std::vector<TFileTypeItem> BuildItems(const TExtensionTypes& ExtTypes, TFilterSortType SortType,
                                          TFilterOptions Options, const void* ExtgroupOpaque) const;
    template <typename Accept>
    const TExtensionEntry* FirstMatch(std::string_view aFileName, Accept accept) const;
    void RemoveGroups(auto matches);

    std::vector<std::unique_ptr<TExtensiongroup>> groups_;
    std::vector<std::unique_ptr<TExtensionEntry>> entries_;
};

} // namespace pelvor
