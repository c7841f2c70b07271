/*
 * Judges from a parser's figures whether an object fits the room left in the project, and words
 * the verdict as a hint. Missing knowledge is settled first, then presence in the project, then
 * the limit the project mode sets. No figure is waited for: one still being worked out gives
 * SFS_Measuring, so the caller has to ask again later.
 */
#include "app/shell_fit_state.h"

#include <optional>

#include "app/pelvor_project.h"
#include "app/project_modes.h"
#include "app/shell_object_measuring.h"
#include "foundation/localise_string.h"

namespace pelvor {

TShellFitState ComputeFitState(TShellObjectSizeParser* parser, std::int64_t free,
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
        // An MP3 project needs audio too, but its room is counted in bytes, so it goes on to the
        // byte check below.
        break;
    default:
        break;
    }
    // The first call for these options posts the layout job and returns nothing; a later one
    // returns the bytes, or a negative value when no layout could be made, which ends as
    // SFS_TooBig. With 1000 bytes free, 999 fits and 1000 does not.
    const std::optional<std::int64_t> atMost = parser->DiscBytesAtMost(project.ImageTreeOptions());
    if (!atMost) return SFS_Measuring;
    // The bar alarms once the project fills the disc: a check mark leaves room after adding.
    return *atMost >= 0 && *atMost < free ? SFS_Fits : SFS_TooBig;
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
    // Reached by a value outside the named states, such as 4.
    return {};
}

} // namespace pelvor
