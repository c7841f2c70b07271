#include "app/shell_object_layout.h"

#include <memory>
#include <string>
#include <vector>

#include "app/shell_object_measuring.h"
#include "storage/image_layout.h"
#include "storage/image_sector.h"
#include "storage/image_tree.h"
#include "storage/path_text.h"

namespace pelvor {
namespace {

// An object of more entries is bounded without a layout: its tree would take too much memory
// and time for a row's state.
constexpr std::int64_t kLaidOutEntriesAtMost = 100'000;

// What any entry takes in the tables at most, in sectors: a record of at most 255 bytes in an
// ISO 9660 and a Joliet folder table (records do not cross sectors: a seventh of a sector
// each), a UDF file entry of a sector and its identifier descriptor (a third of a sector at
// most), both mirrored with UDF 2.50: under 3. And what a folder takes on top: its own table's
// last sector and dot records in both ISO file systems, its rows in their two path tables each,
// its UDF directory's last sector, mirrored: under 6.
constexpr std::int64_t kEntrySectorsAtMost = 3;
constexpr std::int64_t kFolderSectorsAtMost = 6;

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

} // namespace

std::int64_t ObjectDiscBytesAtMost(const TShellObjectSizeParser& parser,
                                   const TImageTreeOptions& options) {
    TImagePlan plan;
    plan.Options = options;
    const std::unique_ptr<TImageTree> empty = HostImageTreeOf(plan);
    const std::int64_t emptySectors = empty->LaidOutImageSectors();
    const TShellEntryTally tally = parser.Tally();
    if (tally.Files + tally.Folders > kLaidOutEntriesAtMost) {
        const std::int64_t sectors = (tally.Files + tally.Folders) * kEntrySectorsAtMost +
                                     tally.Folders * kFolderSectorsAtMost +
                                     JoiningSectorsAtMost(*empty);
        return tally.DataBytes + sectors * kImageSectorSize;
    }
    PlanMeasured(parser, -1, plan.Entries);
    const std::unique_ptr<TImageTree> alone = HostImageTreeOf(plan);
    const std::int64_t sectors = alone->LaidOutImageSectors();
    if (sectors < 0 || emptySectors < 0) return -1;
    return (sectors - emptySectors + JoiningSectorsAtMost(*alone)) * kImageSectorSize;
}

} // namespace pelvor
