// Copying the file data into the image: the bytes of every file chosen for copying, in
// layout order, with the source's holes skipped and its changes since the scan handled.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "foundation/format.h"
#include "storage/image_layout.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

// A large file is copied in steps of this many bytes, with progress and the abort request
// looked at between them.
constexpr std::int64_t kCopyStep = 16 << 20;

// A source file that cannot be copied as recorded; ends the build.
class EImageSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a source file has data and where it has holes, so that the holes of a sparse file
// are neither read nor written. A host file with as many bytes allocated as its size has
// none, and is not searched. The search moves the descriptor's offset.
class SourceHoles {
public:
    SourceHoles(int handle, std::int64_t size) : FHandle(handle), FSize(size) {}

    bool Searched() const { return FHandle >= 0; }

    // The first data byte at or after Position (the size when only a hole follows).
    std::int64_t DataStart(std::int64_t position) const {
        if (FHandle < 0) return position;
        const off_t found = ::lseek(FHandle, position, SEEK_DATA);
        if (found < 0) return errno == ENXIO ? FSize : position;
        return found;
    }
    // The first hole byte at or after Position (the size when data goes on to the end).
    std::int64_t HoleStart(std::int64_t position) const {
        if (FHandle < 0) return FSize;
        const off_t found = ::lseek(FHandle, position, SEEK_HOLE);
        return found < 0 ? FSize : found;
    }

private:
    int FHandle;
    std::int64_t FSize;
};

// The bytes of a source: straight from the host file's descriptor, or through its stream.
class SourceReader {
public:
    explicit SourceReader(TStream& source)
        : FStream(source), FFile(dynamic_cast<TZelFileStream*>(&source)) {}

    int Handle() const { return FFile ? FFile->Handle() : -1; }
    std::int64_t Size() const { return FFile ? FFile->OpenedSize() : FStream.GetSize(); }
    bool MayHoldHoles() const { return FFile && FFile->MayHoldHoles(); }
    void SeekTo(std::int64_t position) const { FStream.Seek(position, TSeekOrigin::soBeginning); }

    std::int64_t Read(std::uint8_t* buffer, std::size_t room) const {
        if (FFile) {
            for (;;) {
                const ssize_t got = ::read(FFile->Handle(), buffer, room);
                if (got >= 0 || errno != EINTR) return got;
            }
        }
        const auto count = static_cast<std::int32_t>(std::min<std::size_t>(room, 1 << 30));
        return FStream.Read(buffer, count);
    }

private:
    TStream& FStream;
    TZelFileStream* FFile;
};

} // namespace

void ImageLayout::CountCopied(std::int64_t bytes) {
    *FCopiedBytes += bytes;
}

void ImageLayout::ReportCopyProgress() {
    const std::int64_t total = FPlacement.CacheSize;
    const double share = total > 0 ? 65535.0 * static_cast<double>(*FCopiedBytes) / total : 0;
    FTree.DoBuildProgress(static_cast<std::uint16_t>(std::min(share + 0.5, 65535.0)),
                          BIO_COPY_PROGRESS);
}

void ImageLayout::CopyDataToStream(SectorOutput& out, const TFileEntry& file) {
    const std::int64_t size = file.Size();
    const std::string& path = file.OriginalFilePath();
    // Files taken out of images read through their source entry; the others are host files.
    std::unique_ptr<TStream> source = file.GetMediaReadStream(nullptr);
    if (!source) {
        // Writing zeros in place of the file would make a damaged image look good: only an
        // explicit answer to go on (from OnFileError) lets the build continue.
        if (!FTree.DoFileError(FPK_CANNOT_OPEN, path))
            throw EImageSourceError(Format("Can't open file \"%s\"", path));
        FTree.AddLog(LK_ERROR, "File \"%s\" can't be read: written as zeros", {path});
        out.WriteZeroBytes(size);
        CountCopied(size);
        out.PadToSector();
        return;
    }
    const SourceReader reader(*source);
    const std::int64_t actual = reader.Size();
    if (actual > size && !FTree.DoFileError(FPK_BIGGER, path))
        throw EImageSourceError(
            Format("File \"%s\" BIGGER (%d) than expected (%d)", path, actual, size));
    if (actual < size && !FTree.DoFileError(FPK_SMALLER, path))
        throw EImageSourceError(
            Format("File \"%s\" SMALLER (%d) than expected (%d)", path, actual, size));
    const std::int64_t toCopy = std::min(actual, size);
    const SourceHoles holes(reader.MayHoldHoles() ? reader.Handle() : -1, actual);
    std::int64_t dataUntil = 0;
    std::int64_t done = 0;
    while (done < toCopy && !FTree.Abort_Query) {
        if (done >= dataUntil) {
            const std::int64_t data = std::min(holes.DataStart(done), toCopy);
            if (data > done) {
                out.WriteZeroBytes(data - done);
                CountCopied(data - done);
                done = data;
                continue;
            }
            dataUntil = std::max(holes.HoleStart(done), done + 1);
            if (holes.Searched()) reader.SeekTo(done);
        }
        const std::int64_t want = std::min({toCopy - done, dataUntil - done, kCopyStep});
        std::int64_t got = reader.Handle() >= 0 ? out.CopyFromFile(reader.Handle(), want) : 0;
        if (got >= 0 && got < want) {
            const std::int64_t read =
                out.WriteFromReader(want - got, [&](std::uint8_t* buffer, std::size_t room) {
                    return reader.Read(buffer, room);
                });
            got = read < 0 ? -1 : got + read;
        }
        if (got != want)
            throw EImageSourceError(Format("Read error on File \"%s\" at position %d - Read size "
                                           "%d expected %d. Can't continue.",
                                           path, done, got < 0 ? 0 : got, want));
        done += got;
        CountCopied(got);
        ReportCopyProgress();
    }
    // A source that grew while it was copied would be cut without a word.
    const std::int64_t after = source->GetSize();
    if (!FTree.Abort_Query && after > size && after != actual) {
        if (!FTree.DoFileError(FPK_BIGGER, path))
            throw EImageSourceError(
                Format("File \"%s\" BIGGER (%d) than expected (%d)", path, after, size));
    }
    if (!FTree.Abort_Query && (actual > size || after > size))
        FTree.AddLog(LK_WARNING,
                     "File \"%s\" grew since the scan: only its first %d bytes are written",
                     {path, size});
    if (!FTree.Abort_Query && toCopy < size) {
        FTree.AddLog(
            LK_WARNING,
            "File \"%s\" shrank since the scan: %d bytes after its end are written as zeros",
            {path, size - toCopy});
        out.WriteZeroBytes(size - toCopy);
        CountCopied(size - toCopy);
    }
    out.PadToSector();
}

bool ImageLayout::SendToCache(SectorOutput& out, const TDirEntry& dir) {
    for (std::int32_t i = 0; i < dir.FileCount(); ++i) {
        if (FTree.Abort_Query) return false;
        const TFileEntry& file = dir.GetFileList(i);
        FilePlacement& placed = FPlacement.File(file);
        if (file.Imported() || !placed.Copied) continue;
        placed.CacheLba = out.Lba() - FTree.NewSessionStartLba();
        out.SetLba(out.Lba() + file.AllocationSize());
        CopyDataToStream(out, file);
    }
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        if (!SendToCache(out, dir.GetDirList(i))) return false;
    return !FTree.Abort_Query;
}

} // namespace pelvor
