/*
 * Compares each file's recorded size with what stat reports and stores only differences.
 */
#include "app/source_sizes.h"

#include <sys/stat.h>

#include <vector>

#include "app/pelvor_project.h"
#include "storage/source_lines.h"

namespace pelvor {

bool MeasureSourcesAgain(TPelvorProject& project) {
    std::vector<TManagerFileEntry*> files;
    project.RootDir().GetAllFiles(files, true);
    bool changed = false;
    for (TManagerFileEntry* file : files) {
        std::string image, inner;
        if ((file->State & Bs_FromPreviousSessions) ||
            SplitIsoSourcePath(file->OriginalPath, image, inner))
            continue;
        struct stat st {};
        // stat follows links, so a link counts with its target's size; a folder or device now at
        // that path leaves the entry unchanged.
        if (stat(file->OriginalPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size == file->Size)
            continue;
        file->Size = st.st_size;
        changed = true;
    }
    return changed;
}

} // namespace pelvor
