// Filling the tree from sources: the project's source list, host folders walked depth first,
// single files, and files taken out of ISO images.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage/path_text.h"
#include "storage/source_lines.h"

namespace pelvor {

// The folders being walked, by device and inode, so that a link back up is not followed.
struct TImageTree::ScanChain {
    std::vector<std::pair<dev_t, ino_t>> Folders;
    bool Holds(const struct stat& st) const {
        // Inode numbers repeat across file systems, so the device is compared as well.
        return std::find(Folders.begin(), Folders.end(), std::pair{st.st_dev, st.st_ino}) !=
               Folders.end();
    }
};

namespace {

// A scope that marks the tree as scanning, also when an error escapes.
class ScanningScope {
public:
    // The destructor clears the flag instead of restoring its earlier value, so scopes must not
    // nest: each scan tests FScanning and returns before it builds one.
    explicit ScanningScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~ScanningScope() { FFlag = false; }
    ScanningScope(const ScanningScope&) = delete;
    ScanningScope& operator=(const ScanningScope&) = delete;

private:
    bool& FFlag;
};

TFindData FindDataOf(const std::string& name, const struct stat& st) {
    TFindData fd;
    fd.Attributes = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : 0;
    // Names starting with a dot are what the platform hides.
    if (!name.empty() && name[0] == '.') fd.Attributes |= kFileAttributeHidden;
    fd.LastWriteTime = UnixTimeToDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    fd.LastAccessTime = UnixTimeToDateTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    // The status read here brings no creation time, so the modification time stands in for it.
    fd.CreationTime = fd.LastWriteTime;
    fd.Size = S_ISREG(st.st_mode) ? st.st_size : 0;
    fd.FileName = name;
    return fd;
}

// The POSIX calls in this code separate folders with "/" alone, while source lines may also use
// "\".
std::string HostPathOf(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

// Records the source and logs the reason without raising anything, so the caller goes on with the
// next entry.
void TImageTree::SkipSource(const std::string& source, const std::string& reason) {
    FSkippedSources.push_back(source);
    AddLog(LK_WARNING, "Source \"%s\" skipped: %s", {source, reason});
}

// Walks from the root one name at a time, creating missing folders if create is set and otherwise
// answering null at the first missing one. Empty parts are passed over, so "\A\\B" leads to the
// same folder as "A\B", and an empty path gives the root.
TDirEntry* TImageTree::ForceMediaPath(const std::string& path, bool create) {
    TDirEntry* dir = FRootDir.get();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            const std::u16string name = Utf8ToUtf16(path.substr(start, end - start));
            const std::int32_t index = dir->FindSubDirIndex(name);
            if (index >= 0) {
                dir = &dir->GetDirList(index);
            } else {
                if (!create) return nullptr;
                TOn_Media_File_Time now;
                now.Now();
                // The index is cut to its low 16 bits to fit the parameter: 65537 is passed as 1.
                dir =
                    &dir->AddDir(name, now, static_cast<std::uint16_t>(FCurrentDirIndex & 0xFFFF));
            }
        }
        start = end + 1;
    }
    return dir;
}

TDirEntry* TImageTree::GetDestinationFolder(const std::string& path) {
    return path.empty() ? FRootDir.get() : ForceMediaPath(path, true);
}

bool TImageTree::ScanSingle() {
    return ScanSourceRoot();
}

bool TImageTree::ScanSourceRoot() {
    // Refuses a second scan while one is running, for instance one started from a progress
    // handler; the flag must be tested before the scope below sets it.
    if (FScanning) return false;
    ScanningScope scope(FScanning);
    TDirEntry* destination = GetDestinationFolder(DestinationRoot);
    const std::string root = IncludeTrailingPathDelimiter(HostPathOf(SourceRoot));
    DetectSourceDriveType(root);
    struct stat st {};
    ScanChain chain;
    // The starting folder joins the chain too, so a link below it that leads back to it is caught.
    // If stat fails the chain stays empty, and ScanFolder reports a folder that cannot be opened.
    if (stat(root.c_str(), &st) == 0) chain.Folders.emplace_back(st.st_dev, st.st_ino);
    ScanFolder(root, *destination, chain);
    return true;
}

// Path must end in "/", because entry names are appended to it directly. The chain holds the
// folders from the scan's start down to this one, and each level takes off what it added.
void TImageTree::ScanFolder(const std::string& path, TDirEntry& folder, ScanChain& chain) {
    DIR* listing = opendir(path.c_str());
    if (!listing) {
        DebugOut(SafeFormat("Search of \"%s\" can't complete", path + "*.*"));
        SkipSource(path, std::string("the folder cannot be listed: ") + std::strerror(errno));
        return;
    }
    // Names and their status first, so that the folder is not held open during the
    // depth-first walk; each name is looked up inside the open folder, not along its path.
    struct Listed {
        std::string Name;
        struct stat Status;
        bool Examined;
    };
    std::vector<Listed> listed;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        Listed item{name, {}, false};
        // With flags 0 links are followed, so a link to a folder is later walked like a folder,
        // and a link whose target is gone fails here and is reported in the second loop.
        item.Examined = fstatat(dirfd(listing), name.c_str(), &item.Status, 0) == 0;
        listed.push_back(std::move(item));
    }
    closedir(listing);

    for (const Listed& item : listed) {
        const std::string& name = item.Name;
        const std::string full = path + name;
        const struct stat& st = item.Status;
        if (!item.Examined) {
            SkipSource(full, "a link to nothing, or it cannot be examined");
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // The chain knows the ancestors, not each folder seen so far: a link in /a/b back to
            // /a is skipped, while two links side by side to the same outside folder are both
            // walked.
            if (chain.Holds(st)) {
                SkipSource(full, "a link to a folder that contains it");
                continue;
            }
            // Progress is reported before the folder is added, so a stop asked for at this point
            // leaves no entry for it in the tree.
            DoBuildProgress(FScanProgress, BIO_SCAN_FOLDER);
            if (Abort_Query) return;
            TDirEntry& sub = folder.AddDir(FindDataOf(name, st));
            chain.Folders.emplace_back(st.st_dev, st.st_ino);
            ScanFolder(full + "/", sub, chain);
            // The pop comes before the abort test so that the chain is balanced on both ways out.
            chain.Folders.pop_back();
            if (Abort_Query) return;
        } else if (S_ISREG(st.st_mode)) {
            // Without a filter set, files pass. One the filter refuses is left out quietly and
            // does not join the skipped sources.
            if (AcceptSourceFile && !AcceptSourceFile(full)) continue;
            const TFindData fd = FindDataOf(name, st);
            if ((fd.Attributes & kFileAttributeHidden) && !IncludeHidden) continue;
            if ((fd.Attributes & kFileAttributeSystem) && !IncludeSystem) continue;
            FHasHDFiles = true;
            folder.AddFile(full, fd);
            DoBuildProgress(FScanProgress, BIO_SCAN_FILE);
            if (Abort_Query) return;
        } else {
            SkipSource(full, "not a regular file or folder");
        }
    }
}

// False means that another scan is running; a file that is missing or filtered out still answers
// true.
bool TImageTree::ScanSingleFile(const std::string& fileName, const std::string& newName) {
    if (FScanning) return false;
    ScanningScope scope(FScanning);
    const std::string host = HostPathOf(fileName);
    struct stat st {};
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SkipSource(fileName, "it does not exist");
        return true;
    }
    const TFindData fd = FindDataOf(ExtractFileName(host), st);
    if ((fd.Attributes & kFileAttributeHidden) && !IncludeHidden) return true;
    if ((fd.Attributes & kFileAttributeSystem) && !IncludeSystem) return true;
    // The destination is created after the checks above, so a refused file leaves no empty folder
    // behind.
    TDirEntry* destination = GetDestinationFolder(DestinationRoot);
    DetectSourceDriveType(ExtractFilePath(host));
    FHasHDFiles = true;
    destination->AddFile(host, fd, Utf8ToUtf16(newName));
    DoBuildProgress(FScanProgress, BIO_SCAN_FILE);
    return true;
}

// Opened images stay in FIso_Sources, so several lines naming one image share a single tree. The
// returned pointer is borrowed from that list. An image that fails to open is not kept, so the
// next line naming it tries again.
TImageTree* TImageTree::GetIsoSource(const std::string& image, bool open) {
    const std::string prefix = "iso<" + image + ">";
    for (const auto& source : FIso_Sources)
        if (source->FileAccessPrefix.size() == prefix.size() &&
            StartsWithNoCase(source->FileAccessPrefix, prefix))
            return source.get();
    if (!open) return nullptr;
    auto source = std::make_unique<TImageTree>();
    source->OnLog = OnLog;
    if (!source->ReadIso(image)) return nullptr;
    FIso_Sources.push_back(std::move(source));
    return FIso_Sources.back().get();
}

bool TImageTree::AddFileFromIso(const std::string& image, const std::string& newName,
                                const std::string& destFolder, const std::string& inner) {
    if (FScanning) return false;
    ScanningScope scope(FScanning);
    TImageTree* source = GetIsoSource(image, true);
    if (!source) {
        AddLog(LK_WARNING, "iso source file \"%s\" not found or invalid", {image});
        return false;
    }
    const TFileEntry* file = source->FindMediaFile(Utf8ToUtf16(inner));
    if (!file) {
        AddLog(LK_WARNING, "iso file \"%s\" in iso image \"%s\" not found", {inner, image});
        return false;
    }
    TDirEntry* destination = GetDestinationFolder(destFolder);
    if (!destination) {
        AddLog(LK_WARNING, "unable to create destination path \"%s\"", {destFolder});
        return false;
    }
    TFileEntry& copy = destination->AddFile(*file, Utf8ToUtf16(newName));
    AdvanceFileOpGlobal(1);
    // The entry is added before the import because DoImportFile works on the tree's own copy; a
    // failed import takes it out again, and the reference must not be used after that.
    if (!DoImportFile(copy)) destination->RemoveFile(copy);
    DoBuildProgress(FScanProgress, BIO_SCAN_FILE);
    return true;
}

// Overwrites SourceRoot and DestinationRoot as it goes through the lines. A source that is skipped
// does not make the result false; a stop request does.
bool TImageTree::ScanList(const std::vector<std::string>& wsl, bool preserveSourcePath,
                          bool alwaysUsePathName, bool aClearFirst) {
    if (aClearFirst) Clear();
    DoBuildProgress(0, BIO_SCAN_START);
    const std::size_t count = wsl.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Dividing first keeps the product within 16 bits: with 4 sources the steps are 0, 16383,
        // 32766 and 49149. An empty list never reaches the division.
        FScanProgress = static_cast<std::uint16_t>(65535 / count * i);
        std::string line = wsl[i];
        if (const std::size_t all = line.find("\\*.*"); all != std::string::npos)
            line.erase(all, 4);
        if (const std::size_t all = line.find("/*.*"); all != std::string::npos) line.erase(all, 4);
        std::string destination, newName;
        if (!ParseSourceLine(line, destination, newName)) continue;
        if (line.empty() || line[0] == ';') continue;

        std::string image, inner;
        // Must come before the host path handling, since an "iso<" reference would fail the stat
        // below and be reported as missing.
        if (SplitIsoSourcePath(line, image, inner)) {
            if (preserveSourcePath)
                destination = ExcludeTrailingPathDelimiter(ExtractFilePath(inner));
            AddFileFromIso(image, newName, destination, inner);
            continue;
        }
        std::string source = HostPathOf(line);
        // The length test keeps "/" itself from being stripped to an empty path.
        if (source.size() > 1) source = ExcludeTrailingPathDelimiter(source);
        struct stat st {};
        if (stat(source.c_str(), &st) != 0) {
            SkipSource(line, "it does not exist");
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            SourceRoot = source;
            if (preserveSourcePath) {
                DestinationRoot = ToMediaRootPath(source);
                if (DestinationRoot == "\\") DestinationRoot.clear();
            } else if (count > 1 || alwaysUsePathName) {
                // The folder's own name becomes the last level: "/srv/data" goes to "data", or to
                // "Backup\data" when the line names "Backup". A lone source without
                // alwaysUsePathName skips this branch and leaves DestinationRoot untouched.
                const std::string last = ExtractFileName(source);
                DestinationRoot = destination.empty() ? last : destination + "\\" + last;
                // A whole drive or the host's root lands in the root.
                if (last.empty() || DestinationRoot == ":") DestinationRoot = destination;
            }
            ScanSourceRoot();
        } else {
            if (!preserveSourcePath) {
                DestinationRoot = destination;
            } else if (destination.empty() ||
                       source.find(HostPathOf(destination)) != std::string::npos) {
                // With no destination, or one that already occurs in the source path, the file's
                // own folder path is rebuilt on the medium instead of being joined to the
                // destination.
                DestinationRoot =
                    ToMediaRootPath(ExcludeTrailingPathDelimiter(ExtractFilePath(source)));
            } else {
                DestinationRoot = ComposeDestinationPath(source, destination);
            }
            if (DestinationRoot == "\\") DestinationRoot.clear();
            ScanSingleFile(source, newName);
        }
        // Stopping keeps what was already added, and BIO_SCAN_END is not sent.
        if (Abort_Query) return false;
    }
    DoBuildProgress(65535, BIO_SCAN_END);
    return true;
}

} // namespace pelvor
