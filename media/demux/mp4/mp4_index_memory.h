// The MP4 index check's findings for the files opened last, so that a file opened again (a
// probe measures it and then plays it, the window measures a file it then converts) has its
// index read once: a cut recording's tail is searched once, not at every opening. A file is
// known by its place and its state on disk (device, inode, size, change times): a file
// written anew is checked anew.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/demux/mp4/mp4_index_repair.h"
#include "storage/stream.h"

namespace pelvor {

// While it lives, a file's repairs are said at its first opening on this thread only: one
// task that opens a file several times (a probe reads its packets, then plays it) says its
// damage once. Outside one, each opening says them (each conversion says what it lost).
class TMp4RepairsSaidOnce {
public:
    TMp4RepairsSaidOnce();
    ~TMp4RepairsSaidOnce();
    TMp4RepairsSaidOnce(const TMp4RepairsSaidOnce&) = delete;
    TMp4RepairsSaidOnce& operator=(const TMp4RepairsSaidOnce&) = delete;

private:
    std::vector<std::string> FSaid; // the names of the files whose repairs were said
    std::vector<std::string>* FOuter;
};

// The findings for `file`, the file named `file_name`: checked now, or remembered from an
// earlier opening. Each opening on a thread that speaks says the repairs, but for a file
// already said within a TMp4RepairsSaidOnce; a quiet thread (a read-through) says nothing. A
// stream that is not that file (a cluster of several) is checked and not remembered.
std::shared_ptr<const TMp4IndexRepair> CheckMp4IndexOnce(const std::string& file_name,
                                                         TStream& file);

} // namespace pelvor
