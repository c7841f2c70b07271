#include "app/shell_fit_state.h"

#include <algorithm>

#include "app/pelvor_project.h"
#include "app/project_modes.h"
#include "app/shell_object_measuring.h"
#include "foundation/localise_string.h"
#include "storage/entry_table_room.h"
#include "storage/image_sector.h"

namespace pelvor {
namespace {

// What an object takes on a disc at least, laid out with the file systems the project writes
// now: the image layout's own rule bounded from below, so that nothing that fits is called
// too big. Its files take their whole sectors; every entry a UDF file entry of a sector
// (twice where UDF 2.50 mirrors its metadata); in ISO 9660 and Joliet each of its folders
// has tables of a sector at least, holding the records of what lies below it (the object's
// own record goes into a folder of the project, which may have room for it).
std::int64_t DiscBytesAtLeast(const TShellObjectSizeParser& parser, const TPelvorProject& project) {
    TImageTree tree;
    project.InitImagetree(tree);
    const TShellEntryTally tally = parser.Tally();
    const std::int64_t entries = tally.Files + tally.Folders;
    const std::int64_t below = std::max<std::int64_t>(entries - 1, 0);
    const std::int64_t unitsBelow = tally.NameUnits - TableNameUnits(parser.Path());
    const auto tables = [&](std::int64_t records) {
        return std::max(tally.Folders * kImageSectorSize, records);
    };
    std::int64_t bytes = tally.DataBytes;
    // A record of an identifier of one byte, and a Joliet one of two bytes a unit.
    if (tree.IncludeIso) bytes += tables(below * IsoRecordLength(1, false));
    if (tree.IncludeJoliet) bytes += tables(below * IsoRecordLength(0, false) + 2 * unitsBelow);
    if (tree.IncludeUdf) bytes += entries * kImageSectorSize * (tree.UDF_Rev >= UDF_250 ? 2 : 1);
    return bytes;
}

} // namespace

TShellFitState ComputeFitState(const TShellObjectSizeParser* parser, std::int64_t free,
                               const TPelvorProject& project) {
    if (!parser) return SFS_NoParser;
    if (!parser->Parsed() || free < 0) return SFS_Measuring;
    if (parser->PresentInProject(project)) return SFS_Present;
    switch (project.ProjectMode()) {
    case PM_AudioCD:
        if (parser->Duration() == 0) return SFS_NoAudio;
        return parser->LongerThan(double(free)) ? SFS_TooBig : SFS_Fits;
    case PM_MP3:
        if (parser->Duration() == 0) return SFS_NoAudio;
        break;
    default:
        break;
    }
    return DiscBytesAtLeast(*parser, project) > free ? SFS_TooBig : SFS_Fits;
}

std::string ShellFitHint(TShellFitState state, bool isFolder) {
    switch (state) {
    case SFS_NoParser:
        return localise_string("This virtual folder can't be parsed");
    case SFS_Fits:
        return isFolder ? localise_string("This folder can be added in current project")
                        : localise_string("This file can be added in current project");
    case SFS_Present:
        return localise_string("This file is already present in current project");
    case SFS_TooBig:
        return isFolder ? localise_string(
                              "This folder (including subfolders) is too big to fit in current "
                              "project")
                        : localise_string("This file is too big to fit in current project");
    case SFS_NoAudio:
        return isFolder ? localise_string("No valid audio file has been found in this folder")
                        : localise_string("This file is not a valid audio file and can't be "
                                          "added in current project");
    case SFS_Measuring:
        return isFolder ? localise_string("This folder is currently being parsed, please wait...")
                        : localise_string("This file is currently being checked, please wait...");
    }
    return {};
}

} // namespace pelvor
