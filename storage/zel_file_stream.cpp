/*
 * Gives a POSIX file descriptor the stream interface. The constructor opens the file and records
 * its size and allocation; a failure leaves the handle at -1, which the transfer, seek and size
 * methods test before they touch the file. Clones share the descriptor through a reference-counted
 * pointer but read with pread at a position of their own, so their reads do not move the
 * original's offset. A clone refuses writes and size changes.
 */
#include "storage/zel_file_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/path_text.h"

namespace pelvor {

namespace {

// The deleter reads the descriptor number through the pointer, so the close has to come before the
// delete.
std::shared_ptr<const int> Descriptor(int handle) {
    return std::shared_ptr<const int>(new int(handle), [](const int* fd) {
        ::close(*fd);
        delete fd;
    });
}

// O_TRUNC is never set, so an existing file keeps its content under either disposition. O_CLOEXEC
// keeps the descriptor from passing to programs started with exec.
int OpenFlags(TFileAccess access, TFileDisposition disposition) {
    int flags = O_CLOEXEC | (access == TFileAccess::Read ? O_RDONLY : O_RDWR);
    if (disposition == TFileDisposition::OpenAlways) flags |= O_CREAT;
    return flags;
}

} // namespace

// FPath is declared before FFileName and so is initialised first, while FileName still holds its
// text. Swapping the two members in the class would extract the folder from a moved-from string.
TZelFileStream::TZelFileStream(std::string FileName, bool DoForceDirectories, TFileAccess Access,
                               TFileDisposition Disposition)
    : FPath(ExtractFilePath(FileName)), FFileName(std::move(FileName)) {
    if (DoForceDirectories && !FPath.empty()) {
        std::error_code ignored; // a folder that cannot be made shows as a failed open
        std::filesystem::create_directories(ExcludeTrailingPathDelimiter(FPath), ignored);
    }
    if (FFileName.empty()) return;
    // A signal can interrupt the open, so EINTR tries again; any other error leaves FHandle
    // negative.
    do {
        FHandle = ::open(FFileName.c_str(), OpenFlags(Access, Disposition), 0666);
    } while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0) return;
    FDescriptor = Descriptor(FHandle);
    struct stat info {};
    // A directory opens for reading without an error, so it is turned away here. Resetting
    // FDescriptor closes it, and -1 makes Opened() false.
    if (::fstat(FHandle, &info) != 0 || S_ISDIR(info.st_mode)) {
        FDescriptor.reset();
        FHandle = -1;
        return;
    }
    // Both values are a snapshot that later writes do not update. For example, a file of 1048576
    // bytes with 8 blocks has 8 * 512 = 4096 bytes allocated, so it may hold holes.
    FOpenedSize = info.st_size;
    // st_blocks counts 512-byte units whatever the file system's block size.
    FMayHoldHoles = static_cast<std::int64_t>(info.st_blocks) * 512 < info.st_size;
}

// FClonePosition is not copied, so a clone starts at 0 wherever the original stands.
TZelFileStream::TZelFileStream(CloneOf, const TZelFileStream& original)
    : FDescriptor(original.FDescriptor), FHandle(original.FHandle), FClone(true),
      FOpenedSize(original.FOpenedSize), FMayHoldHoles(original.FMayHoldHoles),
      FPath(original.FPath), FFileName(original.FFileName) {}

TZelFileStream::~TZelFileStream() = default;

std::unique_ptr<TZelFileStream> TZelFileStream::Create_to_read(const std::string& FileName) {
    return std::make_unique<TZelFileStream>(FileName, false, TFileAccess::Read,
                                            TFileDisposition::OpenExisting);
}

std::unique_ptr<TZelFileStream> TZelFileStream::Create_to_write(const std::string& FileName) {
    return std::make_unique<TZelFileStream>(FileName, true, TFileAccess::ReadWrite,
                                            TFileDisposition::OpenAlways);
}

std::int32_t TZelFileStream::Read(void* Buffer, std::int32_t Count) {
    if (!Opened()) return -1;
    if (FClone) {
        const std::int32_t got = ReadAt(FClonePosition, Buffer, Count);
        if (got > 0) FClonePosition += got;
        return got;
    }
    auto* bytes = static_cast<char*>(Buffer);
    std::int32_t total = 0;
    // Short reads are continued until Count bytes have arrived or the file ends. An error after
    // some bytes returns those bytes; -1 means that none were read.
    while (total < Count) {
        const ssize_t got = ::read(FHandle, bytes + total, static_cast<std::size_t>(Count - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return total > 0 ? total : -1;
        if (got == 0) break;
        total += static_cast<std::int32_t>(got);
    }
    return total;
}

std::int32_t TZelFileStream::ReadAt(std::int64_t Position, void* Buffer, std::int32_t Count) {
    if (!Opened() || Position < 0) return -1;
    auto* bytes = static_cast<char*>(Buffer);
    std::int32_t total = 0;
    while (total < Count) {
        // The offset moves on with total, so a read continued after a short one picks up where
        // that one stopped.
        const ssize_t got = ::pread(FHandle, bytes + total, static_cast<std::size_t>(Count - total),
                                    Position + total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return total > 0 ? total : -1;
        if (got == 0) break;
        total += static_cast<std::int32_t>(got);
    }
    return total;
}

std::int32_t TZelFileStream::Write(const void* Buffer, std::int32_t Count) {
    if (!Opened() || FClone) return -1;
    const auto* bytes = static_cast<const char*>(Buffer);
    std::int32_t total = 0;
    while (total < Count) {
        const ssize_t put =
            ::write(FHandle, bytes + total, static_cast<std::size_t>(Count - total));
        if (put < 0 && errno == EINTR) continue;
        // A result of 0 stops the loop too; retrying it could go on for ever.
        if (put <= 0) return total > 0 ? total : -1;
        total += static_cast<std::int32_t>(put);
    }
    return total;
}

std::int64_t TZelFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    if (!Opened()) return -1;
    if (FClone) {
        const std::int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                                  : Origin == TSeekOrigin::soCurrent ? FClonePosition
                                                                     : GetSize();
        // Only a negative target is refused. A position past the end is kept, and a read there
        // returns 0.
        if (base + Offset < 0) return -1;
        return FClonePosition = base + Offset;
    }
    // Indexed by the value of TSeekOrigin, so the order here must match that enum.
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return ::lseek(FHandle, Offset, kWhence[static_cast<int>(Origin)]);
}

void TZelFileStream::SetSize(std::int64_t NewSize) {
    if (!Opened() || FClone || NewSize < 0) throw EStreamError("Stream size change failed");
    const std::int64_t pos = Position();
    // A truncation to the current size still counts as one for ext4, which then writes the
    // whole file out at its close (its guard for files replaced by truncate and rewrite).
    if (NewSize != GetSize() && ::ftruncate(FHandle, NewSize) != 0)
        throw EStreamError("Stream size change failed");
    // ftruncate does not move the offset. After shrinking to 40 bytes with the position at 100,
    // the position is pulled back to 40, so the next write leaves no gap.
    if (pos > NewSize) SetPosition(NewSize);
}

// Asks the system each time, so growth by another writer shows. A result of 0 can mean an empty
// file or a failure.
std::int64_t TZelFileStream::GetSize() {
    struct stat info {};
    if (!Opened() || ::fstat(FHandle, &info) != 0) return 0;
    return info.st_size;
}

std::unique_ptr<TStream> TZelFileStream::clone() {
    if (Opened()) return std::unique_ptr<TStream>(new TZelFileStream(CloneOf{}, *this));
    // There is no descriptor to share, so the name is tried again for reading; the result may be
    // unopened as well.
    return std::make_unique<TZelFileStream>(FFileName, false, TFileAccess::Read,
                                            TFileDisposition::OpenExisting);
}

std::string TZelFileStream::GetPath() {
    return IncludeTrailingPathDelimiter(FPath);
}

} // namespace pelvor
