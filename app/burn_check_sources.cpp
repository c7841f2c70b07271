/*
 * Turns the record's missing sources into one message that either refuses the burn or asks whether
 * to go on without them. MissingSourcesRefusal picks the verdict; SettleMissingSources shows it
 * and hands the entries left out to the project.
 */
#include <set>

#include "app/burn_checks.h"
#include "app/burn_prompts.h"
#include "app/pelvor_project.h"
#include "foundation/localise_string.h"

namespace pelvor {

std::string MissingSourcesRefusal(const TPelvorProject& project, const TBurnSources& sources) {
    if (sources.ImageLost)
        return localise_string(
            project.ISOImageInfos().BurnedAsItIs()
                ? "The project burns this image: without it there is nothing to burn."
                : "The project takes its files from this image: it cannot be burned "
                  "without it.");
    if (sources.TitleFileMissing) return localise_string("Without them the disc would not play.");
    if (sources.NoDataLeft) return localise_string("Without them the disc would hold no data.");
    return {};
}

bool SettleMissingSources(TBurnCheckInput& input) {
    const TBurnSources& sources = input.Sources;
    if (sources.Missing.empty()) return true;
    std::string text = localise_string("These files of the project are missing or cannot be read:");
    std::set<const TManagerFileEntry*> leftOut;
    for (const TSourceProblem& source : sources.Missing) {
        text += "\n" + source.Line;
        // A problem without an entry, such as an unreadable image file, is shown but gives the
        // project nothing to leave out.
        if (source.Entry) leftOut.insert(source.Entry);
    }
    if (const std::string refusal = MissingSourcesRefusal(input.Project, sources);
        !refusal.empty()) {
        UserPrompt().ShowMessage(text + "\n\n" + refusal, HandOffCaption(), mtError, {mbOK});
        return false;
    }
    if (!HandOffAnsweredYes(text + "\n\n" + localise_string("Burn without them?"), mbNo))
        return false;
    // Reached only after Yes; BurnToWriters clears this set again if no job starts, and removes
    // the files once one has.
    input.Project.SetBurnedWithout(std::move(leftOut));
    return true;
}

} // namespace pelvor
