// Where the disc structure behind a path lies: an index file of a BDMV folder or an ISO image,
// found from the path itself, a file inside the folder, a folder above it or a BACKUP copy.
#pragma once

#include <string>
#include <vector>

#include "bluray/database/hd_types.h"

namespace pelvor {

// Rewrites `path` to an index file (fmt sffNormal) or an ISO image (sffISO). Nothing found:
// sffUK, or sffError when `searchUp` walked up to the mount point of the path's file system.
// Names ("BDMV", "BACKUP", "Index.*", "*.iso") compare without regard to case; candidates
// are taken in name order.
void FindHdStructureRoot(std::string& path, ESourceFileFormat& fmt, bool searchUp);

// Keeps the index files that lie directly in a BDMV folder, outside any recycle bin; true
// when any remain.
bool FilterIndexCandidates(std::vector<std::string>& paths);
// The candidate to use: one outside a BACKUP folder first, else the one whose last "BACKUP"
// stands earlier.
std::string ChooseIndexCandidate(const std::vector<std::string>& paths);
// Keeps the paths with the extension ".iso" (any case); true when any remain.
bool FilterIsoFiles(std::vector<std::string>& paths);

} // namespace pelvor
