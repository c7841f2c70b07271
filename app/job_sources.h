// The sources a burn job would name that are gone or cannot be read: files deleted or made
// unreadable since they were added, the image a project burns, and the files a DVD-Video or
// Blu-ray structure names that the project lacks. The engine would fail on them halfway.
#pragma once

#include <string>
#include <vector>

namespace pelvor {

class TPelvorProject;
class TManagerFileEntry;

struct TMissingSource {
    const TManagerFileEntry* Entry = nullptr; // none for a file the project does not hold
    std::string Line;                         // "path (reason)"
};

struct TJobSourceCheck {
    std::vector<TMissingSource> Missing;
    // Why no disc worth burning is left without them (the image the project burns, a file
    // of its DVD-Video or Blu-ray structure, every file holding data); empty when the rest
    // may be burned.
    std::string Refusal;
};

TJobSourceCheck CheckJobSources(TPelvorProject& Project);

} // namespace pelvor
