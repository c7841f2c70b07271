// Extracting a tree's files into a host folder. Every file is written to a temporary file
// beside its target and renamed into place once all its bytes are there; names from the
// medium are made safe so that nothing is written outside the target folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage/path_text.h"

namespace pelvor {
namespace {

constexpr std::int32_t kRipChunk = 65536;

// A host file name for a long name from the medium: no "/" or NUL, never "." or "..".
std::string SafeHostName(TImageTree& tree, const std::u16string& name) {
    std::string result = Utf16ToUtf8(name);
    std::replace(result.begin(), result.end(), '/', '_');
    std::replace(result.begin(), result.end(), '\0', '_');
    if (result.empty() || result == ".") result = "_";
    if (result == "..") result = "__";
    if (result != Utf16ToUtf8(name))
        tree.AddLog(LK_WARNING, "Name \"%s\" from the medium written as \"%s\"",
                    {Utf16ToUtf8(name), result});
    return result;
}

// A time the medium does not record leaves the file's own time.
timespec TimespecOf(TDateTime time) {
    if (time == 0) return {0, UTIME_OMIT};
    const double seconds = (time - UnixTimeToDateTime(0)) * 86400.0;
    const double whole = std::floor(seconds);
    return {static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
}

// Copies the file's bytes into an open descriptor; false on a short read, a failed write
// or a stop asked by the progress handler.
bool CopyInto(TFileEntry& file, TStream& source, int fd) {
    TImageTree& tree = file.ParentDir().Tree();
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::clamp<std::int64_t>(file.Size(), 1, kRipChunk)));
    std::int64_t done = 0;
    while (done < file.Size()) {
        const auto count = static_cast<std::int32_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), file.Size() - done));
        std::int32_t got = 0;
        while (got < count) {
            const std::int32_t n = source.Read(buffer.data() + got, count - got);
            if (n <= 0) break;
            got += n;
        }
        if (got != count) {
            tree.AddLog(LK_ERROR, "File \"%s\" cannot be read whole from the medium",
                        {file.MediaFilePath()});
            return false;
        }
        if (::write(fd, buffer.data(), static_cast<std::size_t>(count)) != count) return false;
        done += count;
        tree.AdvanceFileOpGlobal(count);
        if (!tree.DoFileProgress(&file, file.Size(), done)) return false;
    }
    return true;
}

bool ExtractFile(TFileEntry& file, TStream* mediaStream, const std::string& destFolder) {
    TImageTree& tree = file.ParentDir().Tree();
    const std::string target = destFolder + SafeHostName(tree, file.JolietName());
    std::unique_ptr<TStream> source = file.GetMediaReadStream(mediaStream);
    std::error_code error;
    std::filesystem::create_directories(destFolder, error);
    std::string temporary = destFolder + ".pelvor-XXXXXX";
    const int fd = source ? ::mkstemp(temporary.data()) : -1;
    if (fd < 0) {
        tree.AddLog(LK_ERROR, "File \"%s\" cannot be extracted", {target});
        return false;
    }
    ::fchmod(fd, 0644);
    bool ok = CopyInto(file, *source, fd);
    const timespec times[2] = {TimespecOf(file.UTCAccessTime()),
                               TimespecOf(file.UTCModificationTime())};
    if (ok) ::futimens(fd, times);
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), target.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace

bool TDirEntry::RipToFolder(TStream* mediaStream, const std::string& destFolder) {
    for (const auto& file : FFileList)
        if (!ExtractFile(*file, mediaStream, destFolder)) return false;
    for (const auto& dir : FDirList)
        if (!dir->RipToFolder(mediaStream,
                              destFolder + SafeHostName(*FTree, dir->JolietName()) + "/"))
            return false;
    return true;
}

bool TImageTree::RipToFolder(TStream* mediaStream, const std::string& destFolder) {
    SetFileOpGlobal(0, FScannedFilestotalSize);
    return FRootDir->RipToFolder(mediaStream, IncludeTrailingPathDelimiter(destFolder));
}

} // namespace pelvor
