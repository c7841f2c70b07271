// The folder browser of the "Add folder" action: asks the user for a folder through the
// prompt seam (the desktop's folder chooser in the application).
#pragma once

#include <string>

namespace pelvor {

class TBrowseFolder {
public:
    std::string Title;
    // The folder the chooser starts in; the chosen folder once Execute answered true.
    std::string Path;

    // False, with Path kept, when the user cancelled.
    bool Execute();
};

} // namespace pelvor
