// A host file as one stat finds it: which file it is (device and inode) and its size,
// modification and change times to the nanosecond. A file replaced in place keeps a name, and
// may keep its size and modification time (a copy dated as the old one, an archive restored,
// a sync tool that keeps times); its change time moves on every replacement, chmod and
// rename, and no program can set it back. A measure taken from a file is good while the file
// shows the same stamp.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

struct stat;

namespace pelvor {

struct TSourceStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
    bool operator==(const TSourceStamp&) const = default;
};

TSourceStamp StampOf(const struct stat& Status);

// A regular file's stamp, from one stat (links followed); null when the path names no
// regular file or cannot be examined (`Error` then holds errno, 0 for a file of another
// kind).
std::optional<TSourceStamp> StampHostFile(const std::string& Path, int* Error = nullptr);

} // namespace pelvor
