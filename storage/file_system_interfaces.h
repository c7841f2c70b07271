// The reference-counted interfaces through which the media, Blu-ray and DVD code read discs,
// images and folders without touching the image tree, and the file-time conversions.
//
// Each operation bears the name of the image-tree member whose meaning it has; the wrappers
// over the image tree implement them. Texts are UTF-8; times are date-times (days since
// 1899-12-30, as a double) in UTC.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/date_time_utc.h"
#include <memory>
#include <string>

#include "storage/stream_interfaces.h"

namespace pelvor {

class TFileEntry;
class IFileEntry;
class IFolderEntry;
class IFileList;
class IFileSystem;
class IFolderEnumerator;

using TFileEntryCallback = std::function<void(const std::shared_ptr<IFileEntry>&)>;
using TFolderEntryCallback = std::function<void(const std::shared_ptr<IFolderEntry>&)>;
// Removal callbacks answer true for an entry to remove.
using TFileEntryRemovalCallback = std::function<bool(const std::shared_ptr<IFileEntry>&)>;
using TFolderEntryRemovalCallback = std::function<bool(const std::shared_ptr<IFolderEntry>&)>;

// The directory-search record an enumerator fills for its current file.
struct TFindData {
    std::uint32_t Attributes = 0;
    TDateTime CreationTime = 0;
    TDateTime LastAccessTime = 0;
    TDateTime LastWriteTime = 0;
    std::int64_t Size = 0;
    std::string FileName;          // the long name
    std::string AlternateFileName; // the ISO 9660 name
};

class IFileEntry {
public:
    virtual ~IFileEntry() = default;
    // The wrapped entry, for code of the same process.
    virtual TFileEntry* GetFileEntry() = 0;
    virtual TDateTime GetUTCAccessTime() = 0;
    virtual TDateTime GetUTCAttributesTime() = 0;
    virtual std::int32_t GetTimeBiais() = 0;
    virtual TDateTime GetUTCCreationTime() = 0;
    virtual bool GetIsDirectory() = 0;
    virtual TDateTime GetUTCModificationTime() = 0;
    virtual std::int64_t GetUnique_ID() = 0;
    virtual void SetUnique_ID(std::int64_t Value) = 0;
    virtual std::string GetJolietName() = 0;
    virtual std::string GetCompIsoName() = 0;
    virtual void SetJolietName(const std::string& Value) = 0;
    virtual std::uint32_t GetAttributes() = 0;
    virtual bool GetContiguous() = 0;
    virtual std::int64_t GetSize() = 0;
    virtual void SetSize(std::int64_t Value) = 0;
    virtual bool GetIsAvStream() = 0;
    virtual std::string GetOriginalFilePath() = 0;
    virtual void SetOriginalFilePath(const std::string& Value) = 0;
    virtual std::string GetMediaFilePath() = 0;
    virtual char GetOriginalFileDrive() = 0;
    virtual std::int32_t GetFileIndex() = 0;
    virtual bool GetImported() = 0;
    virtual std::uint32_t GetMediaStartLba() = 0;
    virtual std::uint32_t GetMediaEndLba() = 0;
    virtual std::uint32_t GetAllocationSize() = 0;
    virtual bool GetOutOfBound() = 0;
    virtual bool GetOverlap() = 0;
    virtual std::uint32_t GetOverlapCount() = 0;
    virtual bool GetFragmented() = 0;
    virtual bool GetIsEncrypted() = 0;
    virtual bool IsHugeFile() = 0;
    // Removes the entry from its tree; the wrapper must not be used afterwards.
    virtual bool Remove() = 0;
    // The file's data, read from RawStream (may be null: the tree's own media stream).
    virtual std::shared_ptr<IStream>
    GetMediaReadStream(const std::shared_ptr<IStream>& RawStream) = 0;
    virtual bool GetIsNameDuplicated() = 0;
    virtual void SetMediaStartLba(std::uint32_t Value) = 0;
    virtual bool GetSelected() = 0;
    virtual void SetSelected(bool Value) = 0;
    virtual std::shared_ptr<IFileList> GetOverlapList() = 0;
};

class IFolderEntry {
public:
    virtual ~IFolderEntry() = default;
    virtual TDateTime GetUTCAccessTime() = 0;
    virtual TDateTime GetUTCAttributesTime() = 0;
    virtual std::int32_t GetTimeBiais() = 0;
    virtual TDateTime GetUTCCreationTime() = 0;
    virtual bool GetIsDirectory() = 0;
    virtual TDateTime GetUTCModificationTime() = 0;
    virtual std::int64_t GetUnique_ID() = 0;
    virtual void SetUnique_ID(std::int64_t Value) = 0;
    virtual std::string GetJolietName() = 0;
    virtual std::string GetCompIsoName() = 0;
    virtual void SetJolietName(const std::string& Value) = 0;
    virtual std::int32_t GetDirCount() = 0;
    virtual std::int32_t GetFileCount() = 0;
    // A file of this folder, without recursion; null when absent.
    virtual std::shared_ptr<IFileEntry> FindFileEntry(const std::string& Name) = 0;
    // A file of this folder or below; null when absent.
    virtual std::shared_ptr<IFileEntry> FindAnyFileEntry(const std::string& Name) = 0;
    virtual std::int32_t EnumFiles(const TFileEntryCallback& Callback, bool Recursive) = 0;
    virtual std::int32_t RemoveFiles(const TFileEntryRemovalCallback& Callback, bool Recursive) = 0;
    virtual std::int32_t EnumDirs(const TFolderEntryCallback& Callback, bool Recursive) = 0;
    virtual std::int32_t RemoveDirs(const TFolderEntryRemovalCallback& Callback,
                                    bool Recursive) = 0;
    virtual std::shared_ptr<IFolderEnumerator> CreateEnumerator() = 0;
    virtual std::int32_t RemoveDuplicate(const std::shared_ptr<IFileEntry>& Entry) = 0;
    virtual std::int32_t ClearSelection() = 0;
    virtual void SelectAll() = 0;
    virtual std::int32_t RemoveSelected() = 0;
    virtual bool GetEmpty() = 0;
    virtual std::shared_ptr<IFileList> GetAllFiles() = 0;
};

// Progress of a file-system operation; clearing OpOk asks the operation to stop.
class IFileSystemNotifier {
public:
    virtual ~IFileSystemNotifier() = default;
    virtual void OnFileOp(IFileSystem& FileSystem, const std::shared_ptr<IFileEntry>& CurrentFile,
                          std::int64_t LocalPos, std::int64_t LocalMax, std::int64_t GlobalPos,
                          std::int64_t GlobalMax, bool& OpOk) = 0;
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    virtual void SetNotifier(std::shared_ptr<IFileSystemNotifier> Notifier) = 0;
    virtual bool ReadFileSystem(const std::shared_ptr<IStream>& MediaStream,
                                std::int32_t SessionStartLba) = 0;
    virtual void Clear() = 0;
    virtual std::shared_ptr<IFolderEntry> GetRootDir() = 0;
    // Paths may begin with the file access prefix, which is cut off first.
    virtual std::shared_ptr<IFileEntry> FindMediaFile(const std::string& Path) = 0;
    virtual std::shared_ptr<IFileEntry> FindAnyFileEntry(const std::string& Name) = 0;
    virtual std::shared_ptr<IFolderEntry> FindMediaPath(const std::string& Path) = 0;
    virtual std::shared_ptr<IFolderEntry> FindAnyDirEntry(const std::string& Name) = 0;
    virtual bool RipToFolder(const std::shared_ptr<IStream>& MediaStream,
                             const std::string& DestinationFolder) = 0;
    virtual std::int32_t GetNotifyTimeSlice() = 0;
    virtual void SetNotifyTimeSlice(std::int32_t Value) = 0;
    virtual std::int32_t EnumFiles(const TFileEntryCallback& Callback) = 0;
    virtual std::int32_t RemoveFiles(const TFileEntryRemovalCallback& Callback) = 0;
    virtual std::int32_t EnumDirs(const TFolderEntryCallback& Callback) = 0;
    virtual std::int32_t RemoveDirs(const TFolderEntryRemovalCallback& Callback) = 0;
    virtual std::string GetVolumeId() = 0;
    virtual std::string GetFileAccessPrefix() = 0;
    virtual void SetFileAccessPrefix(const std::string& Value) = 0;
    virtual std::shared_ptr<IFolderEnumerator> CreateEnumerator(const std::string& Path) = 0;
    virtual std::shared_ptr<IFileList> GetAllFiles() = 0;
    virtual std::int64_t GetScannedFilestotalSize() = 0;
};

class IFolderEnumerator {
public:
    virtual ~IFolderEnumerator() = default;
    virtual void FillFindData(TFindData& Fd) = 0;
    virtual std::shared_ptr<IFileEntry> First() = 0;
    virtual std::shared_ptr<IFileEntry> Next() = 0;
};

class IFileList {
public:
    virtual ~IFileList() = default;
    virtual std::int32_t GetCount() = 0;
    virtual std::shared_ptr<IFileEntry> GetItem(std::int32_t Index) = 0;
};

// A file time counts 100 ns units from 1601-01-01 00:00 UTC.
using TFileTime = std::uint64_t;

// 0 gives 0; a year above 2100 is replaced by the current year of the local clock; a time
// that cannot be converted gives the current local date-time. No time-zone conversion.
TDateTime FileTimeToDateTime(TFileTime FileTime);
// 0 gives 0; a date-time outside the file-time range gives 0 as well.
TFileTime DateTimeToFileTime(TDateTime DateTime);

} // namespace pelvor
