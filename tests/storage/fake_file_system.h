// A file system of a few files in memory, behind the file-system interfaces, for the tests of
// clusters whose members lie inside an image.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "storage/file_system_interfaces.h"
#include "storage/zel_istream.h"
#include "storage_test_support.h"

namespace pelvor::test {

// An in-memory file whose one name answers for the Joliet, ISO, original and media paths alike, so
// a lookup by whichever name finds the same text. Only the name, the bytes and the open counter
// carry state; the other getters return fixed values and the setters discard what they are given.
class FakeFileEntry : public IFileEntry {
public:
    // Both arguments are taken by value and moved in, so the entry holds its own bytes and the
    // caller's buffer may go away.
    FakeFileEntry(std::string name, Bytes data) : name_(std::move(name)), data_(std::move(data)) {}

    // The media stream passed in is ignored, because the bytes come from data_. Each call builds a
    // new stream object, so two readers of one entry do not share a position.
    std::shared_ptr<IStream> GetMediaReadStream(const std::shared_ptr<IStream>&) override {
        ++opened;
        return std::make_shared<TZelIStream>(new MemoryStream(data_), true);
    }
    std::string GetJolietName() override { return name_; }
    // Derived from data_ on each call, so it agrees with what a read stream delivers; SetSize
    // cannot change it.
    std::int64_t GetSize() override { return static_cast<std::int64_t>(data_.size()); }
    // Counts calls of GetMediaReadStream and is never reset here. It is public so that a test can
    // check how often, or whether, a member was opened.
    int opened = 0;

    // No TFileEntry stands behind this entry, so code that asks for one gets null and has to work
    // through the interface.
    TFileEntry* GetFileEntry() override { return nullptr; }
    TDateTime GetUTCAccessTime() override { return 0; }
    TDateTime GetUTCAttributesTime() override { return 0; }
    std::int32_t GetTimeBiais() override { return 0; }
    TDateTime GetUTCCreationTime() override { return 0; }
    bool GetIsDirectory() override { return false; }
    TDateTime GetUTCModificationTime() override { return 0; }
    std::int64_t GetUnique_ID() override { return 0; }
    void SetUnique_ID(std::int64_t) override {}
    std::string GetCompIsoName() override { return name_; }
    void SetJolietName(const std::string&) override {}
    std::uint32_t GetAttributes() override { return 0; }
    // This and GetImported are the two flags that answer true; the entry presents itself as an
    // unfragmented file that came from an image.
    bool GetContiguous() override { return true; }
    void SetSize(std::int64_t) override {}
    bool GetIsAvStream() override { return false; }
    std::string GetOriginalFilePath() override { return name_; }
    void SetOriginalFilePath(const std::string&) override {}
    std::string GetMediaFilePath() override { return name_; }
    char GetOriginalFileDrive() override { return 0; }
    std::int32_t GetFileIndex() override { return 0; }
    bool GetImported() override { return true; }
    // Start and end are both 0 and SetMediaStartLba is ignored, so no test can derive a position
    // in the image from this entry.
    std::uint32_t GetMediaStartLba() override { return 0; }
    std::uint32_t GetMediaEndLba() override { return 0; }
    std::uint32_t GetAllocationSize() override { return 0; }
    bool GetOutOfBound() override { return false; }
    bool GetOverlap() override { return false; }
    std::uint32_t GetOverlapCount() override { return 0; }
    bool GetFragmented() override { return false; }
    bool GetIsEncrypted() override { return false; }
    bool IsHugeFile() override { return false; }
    bool Remove() override { return false; }
    bool GetIsNameDuplicated() override { return false; }
    void SetMediaStartLba(std::uint32_t) override {}
    bool GetSelected() override { return false; }
    void SetSelected(bool) override {}
    std::shared_ptr<IFileList> GetOverlapList() override { return nullptr; }

private:
    std::string name_;
    Bytes data_;
};

// A flat folder over a map from name to entry. Only lookup, emptiness and the file count look at
// the map; the enumerating, removing and selecting methods do nothing.
class FakeFolder : public IFolderEntry {
public:
    // The match is exact, including case, and a missing name gives null. The entry stays shared
    // with the map, so a caller sees the same object a test holds.
    std::shared_ptr<IFileEntry> FindFileEntry(const std::string& Name) override {
        const auto found = files.find(Name);
        return found == files.end() ? nullptr : found->second;
    }
    bool GetEmpty() override { return files.empty(); }
    // Public so that tests and FakeFileSystem can fill it directly. The key is separate from the
    // entry's own name; FakeFileSystem::Add keeps the two equal.
    std::map<std::string, std::shared_ptr<FakeFileEntry>> files;

    TDateTime GetUTCAccessTime() override { return 0; }
    TDateTime GetUTCAttributesTime() override { return 0; }
    std::int32_t GetTimeBiais() override { return 0; }
    TDateTime GetUTCCreationTime() override { return 0; }
    bool GetIsDirectory() override { return true; }
    TDateTime GetUTCModificationTime() override { return 0; }
    std::int64_t GetUnique_ID() override { return 0; }
    void SetUnique_ID(std::int64_t) override {}
    std::string GetJolietName() override { return {}; }
    std::string GetCompIsoName() override { return {}; }
    void SetJolietName(const std::string&) override {}
    std::int32_t GetDirCount() override { return 0; }
    std::int32_t GetFileCount() override { return static_cast<std::int32_t>(files.size()); }
    // Searches this folder only, since there are no subfolders to descend into.
    std::shared_ptr<IFileEntry> FindAnyFileEntry(const std::string& Name) override {
        return FindFileEntry(Name);
    }
    // Returns 0 without calling the callback even when the map has entries, so GetFileCount and
    // the enumeration can disagree. Code under test has to find files by name.
    std::int32_t EnumFiles(const TFileEntryCallback&, bool) override { return 0; }
    std::int32_t RemoveFiles(const TFileEntryRemovalCallback&, bool) override { return 0; }
    std::int32_t EnumDirs(const TFolderEntryCallback&, bool) override { return 0; }
    std::int32_t RemoveDirs(const TFolderEntryRemovalCallback&, bool) override { return 0; }
    std::shared_ptr<IFolderEnumerator> CreateEnumerator() override { return nullptr; }
    std::int32_t RemoveDuplicate(const std::shared_ptr<IFileEntry>&) override { return 0; }
    std::int32_t ClearSelection() override { return 0; }
    void SelectAll() override {}
    std::int32_t RemoveSelected() override { return 0; }
    std::shared_ptr<IFileList> GetAllFiles() override { return nullptr; }
};

// One folder, "\VIDEO_TS", below a root that holds it.
class FakeFileSystem : public IFileSystem {
public:
    // The marker file makes GetEmpty of the root false. The VIDEO_TS folder is not listed in the
    // root, so without the marker the root would look empty however many files Add had stored.
    explicit FakeFileSystem(std::string prefix) : prefix_(std::move(prefix)) {
        root_->files["marker"] = std::make_shared<FakeFileEntry>("marker", Bytes{});
    }
    // Stores the file in VIDEO_TS, replacing an entry of the same name, and returns it so that a
    // test can watch its open counter.
    std::shared_ptr<FakeFileEntry> Add(const std::string& name, Bytes data) {
        return videoTs->files[name] = std::make_shared<FakeFileEntry>(name, std::move(data));
    }
    // Accepts the path with or without the access prefix: with the prefix "iso</data/film.iso>",
    // both "iso</data/film.iso>\VIDEO_TS" and "\VIDEO_TS" give the folder. The rest must match
    // exactly, so the root or a path with a trailing backslash gives null.
    std::shared_ptr<IFolderEntry> FindMediaPath(const std::string& Path) override {
        std::string path = Path;
        if (path.starts_with(prefix_)) path.erase(0, prefix_.size());
        return path == "\\VIDEO_TS" ? videoTs : nullptr;
    }
    std::shared_ptr<IFolderEntry> GetRootDir() override { return root_; }
    std::string GetFileAccessPrefix() override { return prefix_; }
    // The same folder object is handed out by every successful FindMediaPath, so files added later
    // also appear in folders returned earlier.
    std::shared_ptr<FakeFolder> videoTs = std::make_shared<FakeFolder>();

    void SetNotifier(std::shared_ptr<IFileSystemNotifier>) override {}
    // Nothing is parsed from a stream; the contents come from the constructor and Add.
    bool ReadFileSystem(const std::shared_ptr<IStream>&, std::int32_t) override { return false; }
    void Clear() override {}
    // Always null, so a file is reached in two steps: FindMediaPath for the folder, then
    // FindFileEntry on it.
    std::shared_ptr<IFileEntry> FindMediaFile(const std::string&) override { return nullptr; }
    std::shared_ptr<IFileEntry> FindAnyFileEntry(const std::string&) override { return nullptr; }
    std::shared_ptr<IFolderEntry> FindAnyDirEntry(const std::string&) override { return nullptr; }
    bool RipToFolder(const std::shared_ptr<IStream>&, const std::string&) override { return false; }
    std::int32_t GetNotifyTimeSlice() override { return 0; }
    void SetNotifyTimeSlice(std::int32_t) override {}
    std::int32_t EnumFiles(const TFileEntryCallback&) override { return 0; }
    std::int32_t RemoveFiles(const TFileEntryRemovalCallback&) override { return 0; }
    std::int32_t EnumDirs(const TFolderEntryCallback&) override { return 0; }
    std::int32_t RemoveDirs(const TFolderEntryRemovalCallback&) override { return 0; }
    std::string GetVolumeId() override { return {}; }
    // Takes effect on the next FindMediaPath, which strips whatever prefix is current.
    void SetFileAccessPrefix(const std::string& Value) override { prefix_ = Value; }
    std::shared_ptr<IFolderEnumerator> CreateEnumerator(const std::string&) override {
        return nullptr;
    }
    std::shared_ptr<IFileList> GetAllFiles() override { return nullptr; }
    std::int64_t GetScannedFilestotalSize() override { return 0; }

private:
    std::string prefix_;
    // Its initializer runs before the constructor body, which relies on it to store the marker.
    std::shared_ptr<FakeFolder> root_ = std::make_shared<FakeFolder>();
};

} // namespace pelvor::test
