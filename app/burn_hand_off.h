// "Burn!" once the writers are chosen: every source is looked at once (burn_sources.h), the
// checks of burn_checks.h judge that record (the writers that cannot take the project, their
// disc or its size now, say why; the sources the jobs would name that are gone are named),
// then for each writer left in list order the questions a burn asks (the image file's name,
// the patched image, closing a multisession disc) and one burn job with its own burn engine.
// An MP3 project is converted once, before its first job.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pelvor {

class TMediaInfos;
class TPelvorProject;
struct TBurnSources;

// A chosen entry of the writer list, as the burn sees it.
struct TBurnWriter {
    char DosDevice = 0; // the drive's letter; 0 for the image-file destination
    bool IsISO = false;
    std::string Name;       // as the writer list shows it
    std::string WriteSpeed; // the speed chosen for this writer; empty for the image file
    std::string Refusal;    // why its disc cannot take the project now; empty when it can
    // The writer's disc and the target list's capacity the project is measured against,
    // with its files as they are at the burn (ProjectRoom).
    const TMediaInfos* Medium = nullptr;
    std::int64_t TargetCapacity = 0;
};

// The burn jobs started (a refused writer, a cancelled question or a failed start starts
// none). `ShowSources` is given the record before any question, so the window shows the
// sources as the burn found them.
int BurnToWriters(TPelvorProject& Project, const std::vector<TBurnWriter>& Chosen,
                  const std::function<void(const TBurnSources&)>& ShowSources = {});

} // namespace pelvor
