// Output too large to build in memory (a disc image, the parts of a spanned image), made
// atomic the way WriteFileAtomically makes a whole file: it is streamed into a partial file
// or folder "<target>.pelvor-partial-<pid>" beside the target, and Commit syncs it and renames
// it into place. Nothing is ever written under the target's own name before that.
//
// What a killed writer left is recognised by the name and removed by the next writer of the
// same target once that process is gone; an output not committed is removed when the helper
// is destroyed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::platform {

class AtomicOutput {
public:
    enum class Shape { File, Folder };

    // Removes the partials of Target left by dead processes and any of this process.
    AtomicOutput(std::filesystem::path Target, Shape Shape);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Where to write: the partial file (created by its writer), or the partial folder, which
    // the constructor created; Opened() is false when it could not.
    const std::filesystem::path& PartialPath() const { return FPartial; }
    bool Opened() const { return FOpened; }

    // A file: synced and renamed onto the target. False with FailedPath set when a step fails.
    bool Commit(std::string& FailedPath);
    // A folder: its files Names are synced, then moved beside the target from the last to the
    // first, so that a reader finding the first finds the others; the folder is removed.
    bool Commit(const std::vector<std::string>& Names, std::string& FailedPath);

private:
    void SyncTargetFolder() const;

    std::filesystem::path FTarget;
    std::filesystem::path FPartial;
    Shape FShape;
    bool FOpened = true;
    bool FCommitted = false;
};

} // namespace pelvor::platform
