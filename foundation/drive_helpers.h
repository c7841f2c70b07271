// Free space, file sizes and drive letters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pelvor {

// Bytes the caller may still write on the file system of `path` (the current folder for an
// empty text); 0 when it cannot be examined.
std::uint64_t GetDiskFree(const std::string& path);

// The size of a regular file; 0 for a missing file or anything else.
std::uint64_t GetFileSize64(const std::string& file);

// Drive letters of the fixed and removable drives: Linux mounts volumes into one tree and
// has none, so the text is empty.
std::string ListFixedDrives();

// Drive letters of the optical drives, one letter each ("EG"), as the drive layer assigns
// them; empty while no drive layer has registered its lister.
std::string ListCdDrives();

// The drive layer registers here how to list the letters it gave the optical drives; an
// empty function unregisters it. Called at start-up and shutdown.
void SetCdDriveLister(std::function<std::string()> lister);

} // namespace pelvor
