#include "app/shell_object_layout.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell_object_measuring.h"
#include "foundation/unicode_text.h"
#include "storage/image_layout.h"
#include "storage/image_sector.h"
#include "storage/image_tree.h"
#include "storage/path_text.h"

namespace pelvor {
namespace {

// An object of more entries is bounded without a layout: its tree would take too much memory
// and time for a row's state.
constexpr std::int64_t kLaidOutEntriesAtMost = 100'000;

// What a folder takes on top of its entries' records: its own table's last sector and dot
// records in both ISO file systems, its rows in their two path tables each, its UDF
// directory's last sector, mirrored: under 6.
constexpr std::int64_t kFolderSectorsAtMost = 6;

// The entries of the sample an object of very many entries is measured by: enough that the
// image's own rounding, spread over them, weighs little.
constexpr std::int32_t kSampleEntries = 4096;

// What joining the project's tree may add to an object's own layout, in sectors. The object's
// record goes into a folder of the project, whose tables grow by a sector at most (ISO 9660,
// Joliet, UDF); its folders' rows join the two path tables of each ISO file system, each a
// sector more at most; UDF 2.50 rounds the metadata, its mirror and the data to allocation
// units each; and the object's image and the joined one are each rounded to the size unit.
std::int64_t JoiningSectorsAtMost(const TImageTree& tree) {
    std::int64_t sectors = 2 * (kImageSizeUnit - 1);
    sectors += 3 * (std::int64_t{tree.IncludeIso} + std::int64_t{tree.IncludeJoliet});
    if (tree.IncludeUdf)
        sectors += 1 + (tree.UDF_Rev >= UDF_250 ? 3 * std::int64_t{kUdf250AllocationUnit} : 0);
    return sectors;
}

// The object's entries below `parent` in the plan, by their measured names and sizes.
void PlanMeasured(const TShellObjectSizeParser& parser, std::int32_t parent,
                  std::vector<TImagePlanEntry>& into) {
    into.push_back({.Parent = parent,
                    .IsFolder = parser.IsFolder(),
                    .Name = ExtractFileName(parser.Path()),
                    .Source = parser.Path(),
                    .Size = parser.IsFolder() ? 0 : parser.Size()});
    const auto index = static_cast<std::int32_t>(into.size() - 1);
    for (const TShellObjectSizeParser* child : parser.Children())
        PlanMeasured(*child, index, into);
}

// The longest name of the object's entries, in UTF-16 units (as Joliet and UDF count).
std::size_t LongestName(const TShellObjectSizeParser& parser) {
    std::size_t longest = Utf8ToUtf16(ExtractFileName(parser.Path())).size();
    for (const TShellObjectSizeParser* child : parser.Children())
        longest = std::max(longest, LongestName(*child));
    return longest;
}

// Distinct names of `units` UTF-16 units each, as costly as any name of that length in every
// file system: characters beyond Latin-1 (UDF and Joliet store 16 bits, Rock Ridge 3 bytes
// each), a dot and a three-character extension where there is room (ISO 9660's 8.3 form).
std::string SampleName(std::int32_t number, std::size_t units) {
    const std::string digits = std::to_string(number);
    const std::string wide = "\xe6\x97\xa5"; // U+65E5: one unit, three UTF-8 bytes
    const bool dotted = units >= digits.size() + 5;
    const std::size_t fill =
        units > digits.size() + (dotted ? 4 : 0) ? units - digits.size() - (dotted ? 4 : 0) : 0;
    std::string name;
    for (std::size_t i = 0; i < fill; ++i)
        name += wide;
    name += digits;
    if (dotted) name += "." + wide + wide + wide;
    return name;
}

// Table sectors per entry at most, for an object whose names are at most `units` long: a
// folder of sample entries of that length laid out by the image writer, beyond an empty
// image, shared among them (a fraction, as numerator and denominator).
std::pair<std::int64_t, std::int64_t> SampleEntrySectors(const TImagePlan& empty,
                                                         std::int64_t emptySectors,
                                                         const std::string& source,
                                                         std::size_t units) {
    TImagePlan sample = empty;
    for (std::int32_t i = 0; i < kSampleEntries; ++i)
        sample.Entries.push_back({.Parent = -1,
                                  .Name = SampleName(i, std::max<std::size_t>(units, 1)),
                                  .Source = source});
    const std::int64_t sectors = HostImageTreeOf(sample)->LaidOutImageSectors();
    if (sectors < 0) return {-1, 1};
    return {sectors - emptySectors, kSampleEntries};
}

} // namespace

std::int64_t TalliedDiscBytesAtMost(const TShellEntryTally& tally, std::size_t longestName,
                                    const std::string& source, const TImageTreeOptions& options) {
    TImagePlan plan;
    plan.Options = options;
    const std::unique_ptr<TImageTree> empty = HostImageTreeOf(plan);
    const std::int64_t emptySectors = empty->LaidOutImageSectors();
    if (emptySectors < 0) return -1;
    // Every entry's records as long as the longest name's, every folder's tables ending in a
    // sector of their own, and the data.
    const auto [perSample, sampleSize] =
        SampleEntrySectors(plan, emptySectors, source, longestName);
    if (perSample < 0) return -1;
    const std::int64_t entries = tally.Files + tally.Folders;
    const std::int64_t sectors = (entries * perSample + sampleSize - 1) / sampleSize +
                                 tally.Folders * kFolderSectorsAtMost +
                                 JoiningSectorsAtMost(*empty);
    return tally.DataBytes + sectors * kImageSectorSize;
}

std::int64_t ObjectDiscBytesAtMost(const TShellObjectSizeParser& parser,
                                   const TImageTreeOptions& options) {
    const TShellEntryTally tally = parser.Tally();
    if (tally.Files + tally.Folders > kLaidOutEntriesAtMost)
        return TalliedDiscBytesAtMost(tally, LongestName(parser), parser.Path(), options);
    TImagePlan plan;
    plan.Options = options;
    const std::int64_t emptySectors = HostImageTreeOf(plan)->LaidOutImageSectors();
    PlanMeasured(parser, -1, plan.Entries);
    const std::unique_ptr<TImageTree> alone = HostImageTreeOf(plan);
    const std::int64_t sectors = alone->LaidOutImageSectors();
    if (sectors < 0 || emptySectors < 0) return -1;
    return (sectors - emptySectors + JoiningSectorsAtMost(*alone)) * kImageSectorSize;
}

} // namespace pelvor
