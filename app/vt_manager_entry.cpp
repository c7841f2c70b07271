/*
 * Gives a row typed access to its entry and copies the job's state into the row, which lets go of
 * the job once it has ended or is idle.
 */
#include "app/vt_manager_entry.h"

namespace pelvor {

TManagerFolderEntry* VT_ManagerEntry::AsDirEntry() const {
    return IsDirEntry() ? static_cast<TManagerFolderEntry*>(ManagerEntry) : nullptr;
}

TManagerFileEntry* VT_ManagerEntry::AsFileEntry() const {
    return IsFileEntry() ? static_cast<TManagerFileEntry*>(ManagerEntry) : nullptr;
}

void VT_ManagerEntry::UpdateThreadState() {
    // A row without a job keeps its last state and progress, so further calls after the end change
    // nothing.
    if (!ThreadContainer) return;
    LastThreadState = ThreadContainer->CurrentThreadState();
    Description.clear();
    switch (LastThreadState) {
    case GTS_Running:
        ThreadProgress = ThreadContainer->ThreadProgress();
        break;
    case GTS_Canceled:
    case GTS_Finished:
    case GTS_Error:
        // The state was copied above, so the row still shows how the job ended.
        ThreadContainer.reset();
        ThreadProgress = 1.0;
        break;
    case GTS_Idle:
        ThreadContainer.reset();
        ThreadProgress = 0;
        if (ManagerEntry) Description = ManagerEntry->StoredTargetName();
        break;
    default:
        break;
    }
}

} // namespace pelvor
