// "Burn!" once the writers are chosen: for each chosen writer in list order, the questions a
// burn asks (the image file's name, the patched image, closing a multisession disc) and one
// burn job with its own burn engine. An MP3 project is converted once, before its first job.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pelvor {

class TPelvorProject;

// A chosen entry of the writer list, as the burn sees it.
struct TBurnWriter {
    char DosDevice = 0; // the drive's letter; 0 for the image-file destination
    bool IsISO = false;
    bool Suitable = false; // its medium can take the project
    // Tells the user why the writer cannot take the project.
    std::function<void()> ShowStatusHint;
};

// The burn jobs started (an entry refused, a cancelled question or a failed start starts
// none); `WriteSpeed` is the speed list's text.
int BurnToWriters(TPelvorProject& Project, const std::vector<TBurnWriter>& Writers,
                  const std::string& WriteSpeed);

} // namespace pelvor
