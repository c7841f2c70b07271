// The row of the project views and of the MP3 conversion window: an entry with the job that
// works on it.
#pragma once

#include <string>

#include "app/manager_entries.h"
#include "foundation/generic_thread_queuer.h"

namespace pelvor {

struct VT_ManagerEntry {
    TManagerBaseEntry* ManagerEntry = nullptr;
    TGenericThreadContainerPtr ThreadContainer; // the job working on the entry, or none
    TGenericThreadState LastThreadState = GTS_Idle;
    double ThreadProgress = 0; // 0..1
    std::string Description;

    TManagerBaseEntry* AsBaseEntry() const { return ManagerEntry; }
    TManagerFolderEntry* AsDirEntry() const;
    TManagerFileEntry* AsFileEntry() const;
    bool IsDirEntry() const { return ManagerEntry && ManagerEntry->IsFolder(); }
    bool IsFileEntry() const { return ManagerEntry && !ManagerEntry->IsFolder(); }
    // Takes the job's state: a finished job is forgotten with full progress, an idle one with
    // none (showing the entry's stored target name again).
    void UpdateThreadState();
};

} // namespace pelvor
