// Every source a burn depends on, looked at once: "Burn!" and Refresh take this one pass, and
// the burn's checks (burn_checks.h) judge its record. A host file is one stat: a file whose
// stamp (identity, size, times) is the one its measures were taken at is as it was, and any
// other is measured again, its size and, where the disc plays it, its duration. An image a
// job reads is checked file by file, and one that changed since its tree was read has its
// directory read again, so each file the project takes from it is found there or named as
// gone. A DVD-Video or Blu-ray project's index names the files its disc cannot play without.
#pragma once

#include <string>
#include <vector>

#include "app/title_files.h"

namespace pelvor {

class TPelvorProject;
class TManagerFileEntry;

// A source a job would name that the engine could not read.
struct TSourceProblem {
    const TManagerFileEntry* Entry = nullptr; // none for a file the project does not hold
    std::string Line;                         // "path (reason)"
};

struct TBurnSources {
    std::vector<TSourceProblem> Missing;
    // A file the project's image is made of is among them: the image burned as it is, or
    // the one a changed image takes its files from (nothing else is looked at then).
    bool ImageLost = false;
    // A file the index names is among them: the disc would not play.
    bool TitleFileMissing = false;
    // Every listed file holding data is among them: the disc would hold none.
    bool NoDataLeft = false;
    // A size or duration was measured anew: the window shows the project again.
    bool Changed = false;
    // Files the project's own image gained since it was read, which joined the project (or,
    // named with the reason, could not): said before any job.
    std::vector<std::string> Gained;
};

TBurnSources MeasureBurnSources(TPelvorProject& Project);

// One file's source measured again as the pass does it (a conversion takes its source as it
// is then): empty when the engine can read it, else why not.
std::string MeasureSourceAgain(TPelvorProject& Project, TManagerFileEntry& File, bool& Changed);

} // namespace pelvor
