/*
 * Puts the reference-counted interfaces over an image tree: thin wrappers hold plain pointers to
 * its entries and forward the calls, converting names between the interface's UTF-8 and the tree's
 * own encodings. A lookup's result goes through CreateFileEntryIntf or FolderIntf, where a null
 * pointer becomes a null interface. Walks and removals run through two templates shared by files
 * and folders. No entry, folder, list or enumerator wrapper keeps the tree alive, so the tree, or
 * the file-system wrapper that owns it, must outlive them.
 */
#include "storage/file_system_wrappers.h"

#include "foundation/unicode_text.h"
#include "storage/folder_enumeration.h"
#include "storage/image_tree.h"
#include "storage/latin1_text.h"
#include "storage/path_text.h"
#include "storage/zel_istream.h"

namespace pelvor {
namespace {

// Declared ahead because the two sides need each other: EntryKind wraps folders through this
// function, and the wrapper it creates walks its folder through EntryKind.
std::shared_ptr<IFolderEntry> FolderIntf(TDirEntry* folder);

// A snapshot of entry pointers: files that join or leave the tree later do not change it, and an
// entry since removed must not be fetched from it.
class TFileListWrapper : public IFileList {
public:
    explicit TFileListWrapper(std::vector<TFileEntry*> list) : FList(std::move(list)) {}
    std::int32_t GetCount() override { return static_cast<std::int32_t>(FList.size()); }
    // Each call makes a new wrapper, so asking twice for one index gives two objects over the same
    // entry. An index below 0 or from GetCount() on gives null.
    std::shared_ptr<IFileEntry> GetItem(std::int32_t index) override {
        if (index < 0 || index >= GetCount()) return nullptr;
        return CreateFileEntryIntf(FList[static_cast<std::size_t>(index)]);
    }

private:
    std::vector<TFileEntry*> FList;
};

class TFileEntryWrapper : public IFileEntry {
public:
    explicit TFileEntryWrapper(TFileEntry& entry) : FFileEntry(&entry) {}

    TFileEntry* GetFileEntry() override { return FFileEntry; }
    TDateTime GetUTCAccessTime() override { return FFileEntry->UTCAccessTime(); }
    TDateTime GetUTCAttributesTime() override { return FFileEntry->UTCAttributesTime(); }
    std::int32_t GetTimeBiais() override { return FFileEntry->TimeBiais(); }
    TDateTime GetUTCCreationTime() override { return FFileEntry->UTCCreationTime(); }
    bool GetIsDirectory() override { return FFileEntry->IsDirectory(); }
    TDateTime GetUTCModificationTime() override { return FFileEntry->UTCModificationTime(); }
    std::int64_t GetUnique_ID() override { return FFileEntry->Unique_ID(); }
    void SetUnique_ID(std::int64_t value) override { FFileEntry->SetUnique_ID(value); }
    // The tree holds Joliet names as UTF-16 and ISO names as Latin-1; SetJolietName converts the
    // other way.
    std::string GetJolietName() override { return Utf16ToUtf8(FFileEntry->JolietName()); }
    std::string GetCompIsoName() override { return Latin1ToUtf8(FFileEntry->CompIsoName()); }
    void SetJolietName(const std::string& value) override {
        FFileEntry->SetJolietName(Utf8ToUtf16(value));
    }
    std::uint32_t GetAttributes() override { return FFileEntry->Attributes(); }
    bool GetContiguous() override { return FFileEntry->Contiguous(); }
    std::int64_t GetSize() override { return FFileEntry->Size(); }
    void SetSize(std::int64_t value) override { FFileEntry->SetSize(value); }
    bool GetIsAvStream() override { return FFileEntry->IsAvStream(); }
    std::string GetOriginalFilePath() override { return FFileEntry->OriginalFilePath(); }
    void SetOriginalFilePath(const std::string& value) override {
        FFileEntry->SetOriginalFilePath(value);
    }
    std::string GetMediaFilePath() override { return FFileEntry->MediaFilePath(); }
    char GetOriginalFileDrive() override { return FFileEntry->OriginalFileDrive(); }
    std::int32_t GetFileIndex() override { return FFileEntry->FileIndex(); }
    bool GetImported() override { return FFileEntry->Imported(); }
    std::uint32_t GetMediaStartLba() override { return FFileEntry->MediaStartLba(); }
    std::uint32_t GetMediaEndLba() override { return FFileEntry->MediaEndLba(); }
    std::uint32_t GetAllocationSize() override { return FFileEntry->AllocationSize(); }
    bool GetOutOfBound() override { return FFileEntry->OutOfBound(); }
    bool GetOverlap() override { return FFileEntry->Overlap(); }
    std::uint32_t GetOverlapCount() override { return FFileEntry->OverlapCount(); }
    bool GetFragmented() override { return FFileEntry->Fragmented(); }
    bool GetIsEncrypted() override { return FFileEntry->IsEncrypted(); }
    bool IsHugeFile() override { return FFileEntry->IsHugeFile(); }
    bool Remove() override {
        // The pointer is cleared before the removal, so that a second Remove answers false and
        // GetFileEntry gives null from then on. The other methods follow the pointer unchecked.
        TFileEntry* entry = FFileEntry;
        FFileEntry = nullptr;
        return entry && entry->Remove();
    }
    // The stream answered owns the file's stream; the raw stream stays the caller's.
    std::shared_ptr<IStream>
    GetMediaReadStream(const std::shared_ptr<IStream>& rawStream) override {
        // Only the native stream beneath rawStream goes down and no reference to rawStream is kept
        // here, so the caller must hold it for as long as the answered stream is in use.
        std::unique_ptr<TStream> stream =
            FFileEntry->GetMediaReadStream(rawStream ? rawStream->GetNativeStream() : nullptr);
        if (!stream) return nullptr;
        return std::make_shared<TZelIStream>(stream.release(), true);
    }
    bool GetIsNameDuplicated() override { return FFileEntry->IsNameDuplicated(); }
    void SetMediaStartLba(std::uint32_t value) override { FFileEntry->SetMediaStartLba(value); }
    bool GetSelected() override { return FFileEntry->Selected(); }
    void SetSelected(bool value) override { FFileEntry->SetSelected(value); }
    std::shared_ptr<IFileList> GetOverlapList() override {
        std::vector<TFileEntry*> list;
        FFileEntry->GetOverlapList(list);
        return std::make_shared<TFileListWrapper>(std::move(list));
    }

private:
    TFileEntry* FFileEntry;
};

// Owns the enumeration and with it the place the walk has reached. All holders of this wrapper
// share that place, so two independent walks need two enumerators.
class TFolderEnumerationWrapper : public IFolderEnumerator {
public:
    explicit TFolderEnumerationWrapper(std::unique_ptr<TFolderEnumeration> enumerator)
        : FEnumerator(std::move(enumerator)) {}
    void FillFindData(TFindData& fd) override { FEnumerator->FillFindData(fd); }
    std::shared_ptr<IFileEntry> First() override {
        return CreateFileEntryIntf(FEnumerator->first());
    }
    std::shared_ptr<IFileEntry> Next() override { return CreateFileEntryIntf(FEnumerator->next()); }

private:
    std::unique_ptr<TFolderEnumeration> FEnumerator;
};

// Enumeration and removal with a callback, shared by files and folders.
template <typename Entry> struct EntryKind;
// The operations through which Enumerate and RemoveWhere handle either kind of entry. Access is by
// index rather than by iterator, so that a loop can go on after a removal.
template <> struct EntryKind<TFileEntry> {
    static std::int32_t Count(const TDirEntry& d) { return d.FileCount(); }
    static TFileEntry& At(const TDirEntry& d, std::int32_t i) { return d.GetFileList(i); }
    static std::shared_ptr<IFileEntry> Wrap(TFileEntry& e) { return CreateFileEntryIntf(&e); }
    static void Remove(TDirEntry& d, TFileEntry& e) { d.RemoveFile(e); }
};
template <> struct EntryKind<TDirEntry> {
    static std::int32_t Count(const TDirEntry& d) { return d.DirCount(); }
    static TDirEntry& At(const TDirEntry& d, std::int32_t i) { return d.GetDirList(i); }
    static std::shared_ptr<IFolderEntry> Wrap(TDirEntry& e) { return FolderIntf(&e); }
    static void Remove(TDirEntry& d, TDirEntry& e) { d.RemoveDir(e); }
};

// Reports a folder's own entries first, then those of its subfolders; the starting folder itself
// is not reported. Entries are read live by index, so the callback must not remove any: of A, B,
// C, removing A at index 0 moves B there, and the next turn goes on to C. The answer is taken from
// the folder's count after the callbacks, not from a tally of calls.
template <typename Entry, typename Callback>
std::int32_t Enumerate(TDirEntry& folder, const Callback& callback, bool recursive) {
    using Kind = EntryKind<Entry>;
    for (std::int32_t i = 0; i < Kind::Count(folder); ++i)
        callback(Kind::Wrap(Kind::At(folder, i)));
    std::int32_t count = Kind::Count(folder);
    if (recursive)
        for (std::int32_t i = 0; i < folder.DirCount(); ++i)
            count += Enumerate<Entry>(folder.GetDirList(i), callback, true);
    return count;
}

// Removes the entries for which the callback answers true, walking on from the same index.
template <typename Entry, typename Callback>
std::int32_t RemoveWhere(TDirEntry& folder, const Callback& callback, bool recursive) {
    using Kind = EntryKind<Entry>;
    std::int32_t removed = 0;
    // The count is read anew each turn and the index moves only past kept entries. With A, B, C
    // and the first two removed, the index stays 0 while the count falls from 3 to 1; C is then
    // kept, the loop ends, and 2 is answered.
    for (std::int32_t i = 0; i < Kind::Count(folder);) {
        Entry& entry = Kind::At(folder, i);
        // The callback only decides. It must not remove the entry itself, because the entry is
        // used again right after, nor keep the wrapper of an entry it gives up.
        if (callback(Kind::Wrap(entry))) {
            Kind::Remove(folder, entry);
            ++removed;
        } else {
            ++i;
        }
    }
    // Going down only after this folder's own entries are settled means a removed subfolder is
    // never entered: it counts as one removal, whatever it held.
    if (recursive)
        for (std::int32_t i = 0; i < folder.DirCount(); ++i)
            removed += RemoveWhere<Entry>(folder.GetDirList(i), callback, true);
    return removed;
}

// Has no removal of its own: a folder leaves the tree through RemoveDirs of a folder above it or
// of the file system, and wrappers still pointing at it must then be dropped.
class TFolderEntryWrapper : public IFolderEntry {
public:
    explicit TFolderEntryWrapper(TDirEntry& folder) : FFolder(&folder) {}

    TDateTime GetUTCAccessTime() override { return FFolder->UTCAccessTime(); }
    TDateTime GetUTCAttributesTime() override { return FFolder->UTCAttributesTime(); }
    std::int32_t GetTimeBiais() override { return FFolder->TimeBiais(); }
    TDateTime GetUTCCreationTime() override { return FFolder->UTCCreationTime(); }
    bool GetIsDirectory() override { return true; }
    TDateTime GetUTCModificationTime() override { return FFolder->UTCModificationTime(); }
    std::int64_t GetUnique_ID() override { return FFolder->Unique_ID(); }
    void SetUnique_ID(std::int64_t value) override { FFolder->SetUnique_ID(value); }
    std::string GetJolietName() override { return Utf16ToUtf8(FFolder->JolietName()); }
    std::string GetCompIsoName() override { return Latin1ToUtf8(FFolder->CompIsoName()); }
    void SetJolietName(const std::string& value) override {
        FFolder->SetJolietName(Utf8ToUtf16(value));
    }
    std::int32_t GetDirCount() override { return FFolder->DirCount(); }
    std::int32_t GetFileCount() override { return FFolder->FileCount(); }
    // Both finders use the same lookup in the folder; the last argument alone decides whether
    // subfolders are searched.
    std::shared_ptr<IFileEntry> FindFileEntry(const std::string& name) override {
        return CreateFileEntryIntf(FFolder->FindAnyFileEntry(Utf8ToUtf16(name), false));
    }
    std::shared_ptr<IFileEntry> FindAnyFileEntry(const std::string& name) override {
        return CreateFileEntryIntf(FFolder->FindAnyFileEntry(Utf8ToUtf16(name), true));
    }
    std::int32_t EnumFiles(const TFileEntryCallback& callback, bool recursive) override {
        return Enumerate<TFileEntry>(*FFolder, callback, recursive);
    }
    std::int32_t RemoveFiles(const TFileEntryRemovalCallback& callback, bool recursive) override {
        return RemoveWhere<TFileEntry>(*FFolder, callback, recursive);
    }
    std::int32_t EnumDirs(const TFolderEntryCallback& callback, bool recursive) override {
        return Enumerate<TDirEntry>(*FFolder, callback, recursive);
    }
    std::int32_t RemoveDirs(const TFolderEntryRemovalCallback& callback, bool recursive) override {
        return RemoveWhere<TDirEntry>(*FFolder, callback, recursive);
    }
    std::shared_ptr<IFolderEnumerator> CreateEnumerator() override {
        return std::make_shared<TFolderEnumerationWrapper>(
            std::make_unique<TFolderEnumeration>(*FFolder));
    }
    // A null entry, or a wrapper whose Remove has already run, answers 0 without reaching the
    // tree.
    std::int32_t RemoveDuplicate(const std::shared_ptr<IFileEntry>& entry) override {
        return entry && entry->GetFileEntry() ? FFolder->RemoveDuplicate(*entry->GetFileEntry())
                                              : 0;
    }
    std::int32_t ClearSelection() override { return FFolder->ClearSelection(); }
    void SelectAll() override { FFolder->SelectAll(); }
    std::int32_t RemoveSelected() override { return FFolder->RemoveSelected(); }
    bool GetEmpty() override { return FFolder->Empty(); }
    std::shared_ptr<IFileList> GetAllFiles() override {
        std::vector<TFileEntry*> list;
        FFolder->GetAllFiles(list, true);
        return std::make_shared<TFileListWrapper>(std::move(list));
    }

private:
    TDirEntry* FFolder;
};

std::shared_ptr<IFolderEntry> FolderIntf(TDirEntry* folder) {
    return folder ? std::make_shared<TFolderEntryWrapper>(*folder) : nullptr;
}

// Works on the tree it is given, which stays the caller's, or creates and owns one when given
// null. FFileSystem points at the tree in use either way, so the methods need not tell the two
// cases apart.
class TFileSystemWrapper : public IFileSystem {
public:
    explicit TFileSystemWrapper(TImageTree* tree) : FOwned(!tree) {
        if (FOwned) {
            // The callback set below keeps this wrapper's address. That holds because the tree
            // belongs to the wrapper and the wrapper is created in place by make_shared; it must
            // never be moved.
            FOwnedTree = std::make_unique<TImageTree>();
            // Only a tree of our own reports its progress to the notifier.
            FOwnedTree->OnFileOp = [this](TImageTree&, TFileEntry* file, std::int64_t localPos,
                                          std::int64_t localMax, std::int64_t globalPos,
                                          std::int64_t globalMax, bool& opOk) {
                // FNotifier is looked up at each report, so a notifier may be set, changed or
                // cleared after construction. Without one, opOk keeps the value the tree passed
                // in. A report without a file reaches the notifier as a null interface.
                if (FNotifier)
                    FNotifier->OnFileOp(*this, CreateFileEntryIntf(file), localPos, localMax,
                                        globalPos, globalMax, opOk);
            };
        }
        FFileSystem = FOwned ? FOwnedTree.get() : tree;
    }

    void SetNotifier(std::shared_ptr<IFileSystemNotifier> notifier) override {
        FNotifier = std::move(notifier);
    }
    bool ReadFileSystem(const std::shared_ptr<IStream>& mediaStream,
                        std::int32_t sessionStartLba) override {
        return FFileSystem->IntfReadFileSystem(mediaStream, sessionStartLba);
    }
    void Clear() override { FFileSystem->Clear(); }
    std::shared_ptr<IFolderEntry> GetRootDir() override {
        return FolderIntf(&FFileSystem->rootdir());
    }
    std::shared_ptr<IFileEntry> FindMediaFile(const std::string& path) override {
        // The prefix is cut while the path is still UTF-8, the form in which the prefix is kept;
        // only the remainder is converted for the lookup.
        return CreateFileEntryIntf(FFileSystem->FindMediaFile(Utf8ToUtf16(WithoutPrefix(path))));
    }
    std::shared_ptr<IFileEntry> FindAnyFileEntry(const std::string& name) override {
        return CreateFileEntryIntf(FFileSystem->FindAnyFileEntry(Utf8ToUtf16(name)));
    }
    std::shared_ptr<IFolderEntry> FindMediaPath(const std::string& path) override {
        return FolderIntf(FFileSystem->FindMediaPath(Utf8ToUtf16(WithoutPrefix(path))));
    }
    std::shared_ptr<IFolderEntry> FindAnyDirEntry(const std::string& name) override {
        return FolderIntf(FFileSystem->rootdir().FindAnyDirEntry(Utf8ToUtf16(name), true));
    }
    bool RipToFolder(const std::shared_ptr<IStream>& mediaStream,
                     const std::string& destinationFolder) override {
        return FFileSystem->RipToFolder(mediaStream ? mediaStream->GetNativeStream() : nullptr,
                                        destinationFolder);
    }
    std::int32_t GetNotifyTimeSlice() override { return FFileSystem->NotifyTimeSlice; }
    // The time slice, like the access prefix, is stored in the tree and not in this wrapper. Over
    // a caller's tree, setting it changes the value for everyone who uses that tree.
    void SetNotifyTimeSlice(std::int32_t value) override { FFileSystem->NotifyTimeSlice = value; }
    std::int32_t EnumFiles(const TFileEntryCallback& callback) override {
        return Enumerate<TFileEntry>(FFileSystem->rootdir(), callback, true);
    }
    std::int32_t RemoveFiles(const TFileEntryRemovalCallback& callback) override {
        return RemoveWhere<TFileEntry>(FFileSystem->rootdir(), callback, true);
    }
    std::int32_t EnumDirs(const TFolderEntryCallback& callback) override {
        return Enumerate<TDirEntry>(FFileSystem->rootdir(), callback, true);
    }
    // The walk starts with the folders inside the root, so the root itself is never offered to the
    // callback and can't be removed.
    std::int32_t RemoveDirs(const TFolderEntryRemovalCallback& callback) override {
        return RemoveWhere<TDirEntry>(FFileSystem->rootdir(), callback, true);
    }
    std::string GetVolumeId() override {
        // Handed out as the UDF volume data holds it, without the conversions that entry names go
        // through.
        return FFileSystem->PrecedentSessionVolume().Udf.VolumeId;
    }
    std::string GetFileAccessPrefix() override { return FFileSystem->FileAccessPrefix; }
    void SetFileAccessPrefix(const std::string& value) override {
        FFileSystem->FileAccessPrefix = value;
    }
    std::shared_ptr<IFolderEnumerator> CreateEnumerator(const std::string& path) override {
        return std::make_shared<TFolderEnumerationWrapper>(
            std::make_unique<TFolderEnumeration>(*FFileSystem, path));
    }
    std::shared_ptr<IFileList> GetAllFiles() override {
        std::vector<TFileEntry*> list;
        FFileSystem->rootdir().GetAllFiles(list, true);
        return std::make_shared<TFileListWrapper>(std::move(list));
    }
    std::int64_t GetScannedFilestotalSize() override {
        return FFileSystem->ScannedFilestotalSize();
    }

private:
    // A path that begins with the access prefix (any case) is looked up without it.
    std::string WithoutPrefix(const std::string& path) const {
        const std::string& prefix = FFileSystem->FileAccessPrefix;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. With the prefix "disc:", the path "DISC:/A.TXT" becomes "/A.TXT", the rest
        // keeping its own case. An empty prefix would match every path and cut nothing, so it is
        // ruled out first.
        if (!prefix.empty() && Utf8UpperCase(path).rfind(Utf8UpperCase(prefix), 0) == 0)
            return path.substr(prefix.size());
        return path;
    }

    bool FOwned;
    // Null when the tree is the caller's.
    std::unique_ptr<TImageTree> FOwnedTree;
    // Never null after construction, since a null argument leads to a tree of our own.
    TImageTree* FFileSystem;
    std::shared_ptr<IFileSystemNotifier> FNotifier;
};

} // namespace

// With null the result brings its own empty tree; otherwise src must live longer than the result.
std::shared_ptr<IFileSystem> CreateFileSystemIntf(TImageTree* src) {
    return std::make_shared<TFileSystemWrapper>(src);
}

// Nothing is cached: to learn whether two interfaces stand for the same file, compare their
// GetFileEntry pointers, not the interfaces.
std::shared_ptr<IFileEntry> CreateFileEntryIntf(TFileEntry* src) {
    return src ? std::make_shared<TFileEntryWrapper>(*src) : nullptr;
}

} // namespace pelvor
