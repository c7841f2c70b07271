// Extracting a tree's files into a host folder. Every file is written to a temporary file
// beside its target and renamed into place once all its bytes are there; names from the
// medium are made safe so that nothing is written outside the target folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage/path_text.h"

namespace pelvor {
namespace {

constexpr std::int32_t kRipChunk = 65536;

// A host file name for a long name from the medium: no "/" or NUL, never "." or "..".
std::string SafeHostName(const std::u16string& name) {
    std::string result = Utf16ToUtf8(name);
    std::replace(result.begin(), result.end(), '/', '_');
    std::replace(result.begin(), result.end(), '\0', '_');
    static const std::string kForDot(1, '_'), kForDotDot(2, '_');
    if (result.empty() || result == ".") result = kForDot;
    if (result == "..") result = kForDotDot;
    return result;
}

// "name (2).ext": the Nth name for a host name already taken.
std::string NumberedName(const std::string& name, int n) {
    const std::size_t dot = name.rfind('.');
    const std::size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, stemEnd) + " (" + std::to_string(n) + ")" + name.substr(stemEnd);
}

// The host names of a folder's entries (files, then sub-folders) in one target folder.
// Different names from the medium can map onto one host name ("/" and NUL both become "_"),
// and a medium may list a name twice: such a name gets a number, so nothing the extraction
// wrote is overwritten. Names the host takes as they are keep them.
std::vector<std::string> HostNamesOf(TImageTree& tree, const TDirEntry& dir) {
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < dir.FileCount(); ++i)
        names.push_back(dir.GetFileList(i).JolietName());
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        names.push_back(dir.GetDirList(i).JolietName());
    std::vector<std::string> safe, hostNames(names.size());
    std::set<std::string> taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        safe.push_back(SafeHostName(names[i]));
        if (safe[i] == Utf16ToUtf8(names[i]) && taken.insert(safe[i]).second)
            hostNames[i] = safe[i];
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!hostNames[i].empty()) continue;
        hostNames[i] = safe[i];
        for (int n = 2; !taken.insert(hostNames[i]).second; ++n)
            hostNames[i] = NumberedName(safe[i], n);
        tree.AddLog(LK_WARNING, "Name \"%s\" from the medium written as \"%s\"",
                    {Utf16ToUtf8(names[i]), hostNames[i]});
    }
    return hostNames;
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

bool ExtractFile(TFileEntry& file, TStream* mediaStream, const std::string& destFolder,
                 const std::string& hostName) {
    TImageTree& tree = file.ParentDir().Tree();
    const std::string target = destFolder + hostName;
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
    const std::vector<std::string> hostNames = HostNamesOf(*FTree, *this);
    std::size_t next = 0;
    for (const auto& file : FFileList)
        if (!ExtractFile(*file, mediaStream, destFolder, hostNames[next++])) return false;
    for (const auto& dir : FDirList)
        if (!dir->RipToFolder(mediaStream, destFolder + hostNames[next++] + "/")) return false;
    return true;
}

bool TImageTree::RipToFolder(TStream* mediaStream, const std::string& destFolder) {
    SetFileOpGlobal(0, FScannedFilestotalSize);
    return FRootDir->RipToFolder(mediaStream, IncludeTrailingPathDelimiter(destFolder));
}

} // namespace pelvor
