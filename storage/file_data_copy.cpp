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

constexpr std::size_t kCopyChunk = 65536;

// A source file that cannot be copied as recorded; ends the build.
class EImageSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a source file has data and where it has holes, so that the holes of a sparse file
// are neither read nor written.
class SourceHoles {
public:
    SourceHoles(const std::string& path, std::int64_t size) : FSize(size) {
        FHandle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~SourceHoles() {
        if (FHandle >= 0) ::close(FHandle);
    }
    SourceHoles(const SourceHoles&) = delete;
    SourceHoles& operator=(const SourceHoles&) = delete;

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
    int FHandle = -1;
    std::int64_t FSize;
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
    const std::int64_t actual = source->GetSize();
    if (actual > size && !FTree.DoFileError(FPK_BIGGER, path))
        throw EImageSourceError(
            Format("File \"%s\" BIGGER (%d) than expected (%d)", path, actual, size));
    if (actual < size && !FTree.DoFileError(FPK_SMALLER, path))
        throw EImageSourceError(
            Format("File \"%s\" SMALLER (%d) than expected (%d)", path, actual, size));
    const std::int64_t toCopy = std::min(actual, size);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(toCopy, 1), kCopyChunk)));
    const SourceHoles holes(path, actual);
    std::int64_t dataUntil = 0;
    std::int64_t done = 0;
    while (done < toCopy && !FTree.Abort_Query) {
        if (done >= dataUntil) {
            const std::int64_t data = std::min(holes.DataStart(done), toCopy);
            if (data > done) {
                out.WriteZeroBytes(data - done);
                source->Seek(data - done, TSeekOrigin::soCurrent);
                CountCopied(data - done);
                done = data;
                continue;
            }
            dataUntil = std::max(holes.HoleStart(done), done + 1);
        }
        const auto want = static_cast<std::int32_t>(
            std::min({toCopy - done, dataUntil - done, static_cast<std::int64_t>(buffer.size())}));
        const std::int32_t got = source->Read(buffer.data(), want);
        if (got != want)
            throw EImageSourceError(Format("Read error on File \"%s\" at position %d - Read size "
                                           "%d expected %d. Can't continue.",
                                           path, done, got < 0 ? 0 : got, want));
        out.WriteBytes({buffer.data(), static_cast<std::size_t>(got)});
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
