// Listing records of host files and folders as the project's adding operations read them:
// links are followed; a name starting with "." is hidden; what is neither a regular file
// nor a folder (a device, FIFO or socket) carries the system attribute.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/source_stamp.h"
#include "storage/file_system_interfaces.h"

namespace pelvor {

struct THostListing {
    TFindData Data; // times in UTC
    dev_t Device = 0;
    ino_t Inode = 0;
    TSourceStamp Stamp; // what a file's measures taken from this listing hold for
    bool IsFolder() const;
};

// While one lives on its thread, ListHostEntry and UnreadableReason look a path up from its
// folder, kept open while paths of the folders used last follow: a list of thousands of files
// in a few folders has the kernel walk each folder's path once, not each file's, even where
// the lines take their files from several folders in turn. The answers and messages are those
// of the whole path. The folders are let go when the scope ends, so that nothing holds a
// medium the user may want to unmount.
class THostFolderLookups {
public:
    // How many folders are kept open at most; the one used longest ago goes first.
    static constexpr std::size_t kKeptFolders = 32;

    THostFolderLookups();
    ~THostFolderLookups();
    THostFolderLookups(const THostFolderLookups&) = delete;
    THostFolderLookups& operator=(const THostFolderLookups&) = delete;
    // The folder to look Path up from (AT_FDCWD without one) and the name to look up there.
    int FolderOf(const std::string& Path, const char*& Name);

private:
    struct TKeptFolder {
        std::string Path;
        int Descriptor = -1; // below 0 when the folder could not be opened
    };
    int DescriptorOf(std::string_view Folder);

    THostFolderLookups* FOuter;
    std::vector<TKeptFolder> FFolders; // the one used last first
};

// Null when the path (or a link's target) does not exist or cannot be examined.
std::optional<THostListing> ListHostEntry(const std::string& Path);
// The names in a folder (without "." and ".."), sorted; null when it cannot be listed.
std::optional<std::vector<std::string>> ListHostFolder(const std::string& Path);
// Empty when the user may read the file (or list the folder); else why not. A source the
// engine could not read would fail the burn.
std::string UnreadableReason(const std::string& Path, bool IsFolder);
// How many entries lie below a folder at every depth, counted from the names alone as `find`
// does (links are not followed, folders that cannot be listed count as empty): the whole an
// import of the folder walks, give or take what links add.
std::size_t CountHostEntriesBelow(const std::string& Path);
// The folder and each folder above it, as device and inode, for spotting links back up.
std::vector<std::pair<dev_t, ino_t>> HostFolderAndAncestors(const std::string& Path);

} // namespace pelvor
