// The in-memory model of one disc file system: folders and files under a tree, with the
// volume description. The same tree is filled from sources, laid out and written as an
// image (image_writer.cpp), and read back from discs.
//
// Every time is UTC with the local offset in minutes beside it. Long names are UTF-16
// because their order and their length limits are defined in code units; ISO names are the
// d-character identifiers made by the ISO 9660 name rules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "storage/file_fragment.h"
#include "storage/file_system_interfaces.h"
#include "storage/udf_descriptors.h"

namespace pelvor {

class TDirEntry;
class TFileEntry;
class TImageTree;
class TStream;
struct ImagePlacement;
class MediumReader;
class UdfVolumeReader;
struct TCueSheet;

constexpr std::uint32_t kFileAttributeHidden = 0x02;
constexpr std::uint32_t kFileAttributeSystem = 0x04;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;

// Long names compared as the tree compares them: Latin-1 letters without regard to case.
bool SameLongName(std::u16string_view A, std::u16string_view B);

enum TFILE_UPDATE_POLICY : std::uint8_t {
    FUP_OLDERORSIZEDIFFER,
    FUP_ALWAYS,
    FUP_NEVER,
    FUP_SIZEDIFFER,
    FUP_OLDER,
    FUP_DATEDIFFER,
    FUP_SIZEORDATEDIFFER,
    FUP_SIZEANDDATEDIFFER,
    FUP_ASK,
};

enum ECacheStrategy : std::uint8_t { cache_none, cache_cond, cache_all };

// Operation codes of OnBuildProgress.
enum TBUILD_IMAGE_OP : std::uint8_t {
    BIO_SCAN_START = 1,
    BIO_SCAN_FOLDER = 2,
    BIO_SCAN_FILE = 3,
    BIO_SCAN_END = 4,
    BIO_BUILD_START = 5,
    BIO_LAYOUT_DONE = 6,
    BIO_COPY_START = 7,
    BIO_COPY_PROGRESS = 8,
    BIO_BUILD_END = 255,
};

// Problems reported through OnFileError.
enum TFILE_PROBLEM_KIND : std::uint8_t {
    FPK_CANNOT_OPEN = 1,
    FPK_BIGGER = 2,
    FPK_SMALLER = 3,
};

using TImageBuildProgressEvent =
    std::function<void(TImageTree& Sender, std::uint16_t CurrentValue, TBUILD_IMAGE_OP OpCode)>;
using TFileErrorEvent =
    std::function<void(TImageTree& Sender, TFILE_PROBLEM_KIND ProblemKind,
                       const std::string& ImplicatedFile, bool& CorrectAndContinue)>;
// Options of the comparison of a tree with a folder (a set of these bits).
enum ECompareSetting : std::uint8_t {
    COMPSETTING_LOG_ALL_DIFF = 1,
    COMPSETTING_ABORT_IF_DIFF = 2,
    COMPSETTING_FULL_COMPARE = 4,
    COMPSETTING_IGNORE_SIZE = 8,
};
using ECompareSettings = std::uint8_t;

// Failure codes of the media check, passed as LocalPos of OnFileOp.
enum TMediaCheckFailure : std::int8_t {
    MCF_SOURCE_MISSING = -1,
    MCF_MEDIUM_SHORT = -2,
    MCF_SOURCE_SHORT = -3,
    MCF_BYTES_DIFFER = -4,
    MCF_SIZES_DIFFER = -5,
};

class TFileMask;

// One line of a file list with the entry it names.
struct TFileListItem {
    std::string Text;
    TFileEntry* Entry = nullptr;
};
using TFileList = std::vector<TFileListItem>;

// Per-file progress of reading back, checking and extracting; clearing OpOk asks the
// operation to stop (for an imported file: not to keep it). A negative LocalPos carries a
// failure code of the media check.
using TFileOperationProgress = std::function<void(
    TImageTree& Sender, TFileEntry* File, std::int64_t LocalPos, std::int64_t LocalMax,
    std::int64_t GlobalPos, std::int64_t GlobalMax, bool& OpOk)>;
using TLogAddFormatedEvent =
    std::function<void(TImageTree& Sender, TLog_Kind Kind, const std::string& Text,
                       const std::vector<FormatArg>& Params)>;

struct TIsoParameters {
    std::uint8_t Level = 0;
    std::string ApplicationId, DataPreparerId, SystemID, PublisherId, VolumeId, VolumeSetId;
    std::int32_t TimeBiais = 0;
    TDateTime CreationDateTime = 0, ModificationDateTime = 0, ExpirationDateTime = 0,
              EffectiveDateTime = 0;
    std::uint32_t VDLba = 0;
    std::uint32_t LPathTableLba = 0, MPathTableLba = 0;
    std::uint32_t PathTablesSize = 0;
    std::uint32_t DRTLba = 0, DRTAllocation = 0;

    void Clear();
    void CopyVolumeDescription(const TIsoParameters& Src);
};

struct TUdfParameters {
    TUDF_Revision Revision = UDF_NONE;
    std::string VolumeId, VolumeSetId;
    std::int32_t TimeBiais = 0;
    TDateTime RecordingDateTime = 0;
    std::uint32_t AnchorLba = 0, BVRSLba = 0, MVDSLba = 0, RVDSLba = 0, LVISLba = 0;
    std::uint32_t PartitionStart = 0, PartitionSize = 0;
    std::uint32_t RootDirectoryLba = 0, FileSystemAllocation = 0;
    std::uint32_t MetaDataFileSize = 0, MetaDataFileStart = 0, MirrorMetaDataFileStart = 0;
    std::uint32_t FileCount = 0, DirCount = 0;
    std::int64_t MaxUniqueId = 0;

    void Clear();
    void CopyVolumeDescription(const TUdfParameters& Src);
};

struct TVolumeParameters {
    std::uint32_t EltoritoLba = 0;
    TIsoParameters Iso, Joliet;
    TUdfParameters Udf;
    std::uint32_t DataLba = 0;
    std::int64_t DataAllocationSize = 0;
    std::int64_t VolumeSize = 0;

    void Clear();
    bool have_iso() const { return Iso.VDLba != 0 && Iso.PathTablesSize != 0; }
    bool have_joliet() const { return Joliet.VDLba != 0 && Joliet.PathTablesSize != 0; }
    bool have_UDF() const { return Udf.Revision != UDF_NONE; }
    std::string GetVolumeId() const;
    std::string GetVolumeSetId() const;
    void SetVolumeId(const std::string& Text);
    void SetVolumeSetId(const std::string& Text);
    TDateTime GetCreationDateTime() const;
    TDateTime GetModificationDateTime() const;
    void SetCreationDateTime(TDateTime Utc);
    void SetModificationDateTime(TDateTime Utc);
    void Fill_Missing_Parameters();
};

// What files and folders share: names, times and the UDF unique identifier.
class TBaseEntry {
public:
    virtual ~TBaseEntry() = default;
    TBaseEntry(const TBaseEntry&) = delete;
    TBaseEntry& operator=(const TBaseEntry&) = delete;

    bool IsDirectory() const { return FIsDirectory; }
    const std::u16string& JolietName() const { return FJolietName; }
    void SetJolietName(std::u16string Name) { FJolietName = std::move(Name); }
    const std::string& CompIsoName() const { return FIsoName; }
    const TOn_Media_File_Time& Time() const { return FTime; }
    void SetTime(const TOn_Media_File_Time& Time) { FTime = Time; }
    TDateTime UTCCreationTime() const { return FTime.Creation_time; }
    TDateTime UTCModificationTime() const { return FTime.modification_time; }
    TDateTime UTCAccessTime() const { return FTime.Access_time; }
    TDateTime UTCAttributesTime() const { return FTime.attributes_time; }
    std::int32_t TimeBiais() const { return FTime.Biais; }
    std::int64_t Unique_ID() const { return FUnique_Id; }
    void SetUnique_ID(std::int64_t Id) { FUnique_Id = Id; }

protected:
    friend class TImageTree; // takes the results of a build
    explicit TBaseEntry(bool IsDirectory) : FIsDirectory(IsDirectory) {}

    bool FIsDirectory;
    std::u16string FJolietName;
    std::string FIsoName;
    std::int64_t FUnique_Id = 0;
    TOn_Media_File_Time FTime;
};

class TFileEntry : public TBaseEntry {
public:
    // A file from a source on disk, named Fd.FileName unless DstFileName is given.
    TFileEntry(TDirEntry& ParentDir, std::string OriginalFilePath, const TFindData& Fd,
               const std::u16string& DstFileName = {});
    // A file whose bytes already lie on the medium at the given fragments.
    TFileEntry(TDirEntry& ParentDir, std::string OriginalFilePath, std::uint32_t Attributes,
               const TOn_Media_File_Time& FileTime, std::int64_t Size, const std::u16string& Name,
               const Tfile_fragments& Fragments);
    // A copy of a file of another tree (a file taken out of an ISO image): its bytes are read
    // through Source, which must outlive the copy; named NewName unless that is empty.
    TFileEntry(TDirEntry& ParentDir, const TFileEntry& Source, const std::u16string& NewName);
    ~TFileEntry() override;

    TDirEntry& ParentDir() const { return *FParentDir; }
    const TFileEntry* SourceEntry() const { return FSource_FileEntry; }
    std::uint32_t Attributes() const { return FAttributes; }
    std::int64_t Size() const { return FSize; }
    void SetSize(std::int64_t NewSize);
    const Tfile_fragments& Fragments() const { return FFragments; }
    void SetFragments(const Tfile_fragments& Fragments);
    bool IsAvStream() const { return FIsAvStream; }
    const std::string& OriginalFilePath() const { return FOriginalFilePath; }
    void SetOriginalFilePath(std::string Path) { FOriginalFilePath = std::move(Path); }
    std::int32_t Weight() const { return FWeight; }
    void SetWeight(std::int32_t Weight) { FWeight = Weight; }
    std::int32_t FileIndex() const { return FFileIndex; }
    bool Imported() const { return FImported; }
    std::uint32_t udf_file_entry_sector() const { return Fudf_file_entry_sector; }
    bool InCache() const { return FInCache; }
    std::uint32_t CacheLba() const { return FCacheLba; }
    bool IsFromNetwork() const { return FIsFromNetwork; }
    bool IsFromRemovableMedia() const { return FIsFromRemovableMedia; }
    bool DeleteSourceFileWhenDestroy() const { return FDeleteSourceFileWhenDestroy; }
    void SetDeleteSourceFileWhenDestroy(bool Value) { FDeleteSourceFileWhenDestroy = Value; }

    // Sector bookkeeping over the fragments.
    std::uint32_t AllocationSize() const;
    std::uint32_t MediaStartLba() const;
    void SetMediaStartLba(std::uint32_t Lba);
    std::uint32_t MediaEndLba() const;
    bool Contiguous() const;
    bool Fragmented() const;
    bool Defragment();
    bool IsHugeFile() const;
    // No operation of the tree marks a file encrypted.
    bool IsEncrypted() const { return false; }
    // The drive letter of a Windows source path ("C:\\..."), else '-'.
    char OriginalFileDrive() const;
    // Removes (and frees) the entry from its folder.
    bool Remove();
    // A new stream over the file's bytes from position 0, owned by the caller: over RawStream
    // (borrowed) when given, else over the tree's media stream for a file read back, else the
    // source file on disk; null when there is none.
    std::unique_ptr<TStream> GetMediaReadStream(TStream* RawStream) const;
    // ---- checks against the source (media_check.cpp) ----
    // Whether the bytes on the medium (RawStream: the written image or disc) match the source
    // file; FinishNow is set when the progress handler asks to stop, and an incomplete check
    // answers false. FastMode samples 20 blocks of files over 10 MiB.
    bool CheckOnMedia(TStream* RawStream, bool& FinishNow, bool FastMode);
    // Whether the file read from the medium equals Cmp_file (empty: the source file); a
    // missing file adds "FILE MISSING" to Report when one is given.
    bool CompareToFile(TStream* RawStream, const std::string& Cmp_file, bool& Cancelled,
                       ECompareSettings CompareSettings, std::vector<std::string>* Report);
    // Same size and the same bytes in the two entries' source files.
    bool FileEquivalent(const TFileEntry* Fe) const;
    // The entry becomes the copy already on the medium: its names, times and weight stay.
    void TakeMediaCopy(std::string AccessPath, std::uint32_t Attributes, std::int64_t Size,
                       const Tfile_fragments& Fragments);
    // The path of the file inside the tree: the folder's MediaPath, "\" and the long name.
    std::string MediaFilePath() const;
    // Some fragment lies at or beyond the tree's MediaMaxLba (when that is known).
    bool OutOfBound() const;
    // Other files of the tree sharing a sector with this one: whether any, the shared sectors
    // summed over all fragment pairs, and the files themselves.
    bool Overlap() const;
    std::uint32_t OverlapCount() const;
    std::int32_t GetOverlapList(std::vector<TFileEntry*>& List) const;
    bool IsNameDuplicated() const;
    // The entry's bytes come from another file on disk (its size taken now); false for a
    // file read back from a medium.
    bool ChangeSourceFile(const std::string& Fn, bool DeleteOnClose);
    bool Selected() const { return FSelected; }
    void SetSelected(bool Value) { FSelected = Value; }

private:
    friend class TImageTree; // takes the results of a build
    void RegisterInParent();
    void ComputeWeight();

    std::int32_t FWeight = 0;
    TDirEntry* FParentDir;
    std::uint32_t FAttributes = 0;
    std::int64_t FSize = 0;
    std::int32_t FFileIndex = 0;
    bool FImported = false;
    std::uint32_t Fudf_file_entry_sector = 0;
    bool FInCache = false;
    std::uint32_t FCacheLba = 0;
    bool FIsFromNetwork = false;
    bool FIsFromRemovableMedia = false;
    bool FDeleteSourceFileWhenDestroy = false;
    bool FIsAvStream = false;
    Tfile_fragments FFragments;
    std::string FOriginalFilePath;
    const TFileEntry* FSource_FileEntry = nullptr;
    bool FSelected = false;
};

class TDirEntry : public TBaseEntry {
public:
    // The root of a tree.
    explicit TDirEntry(TImageTree& Tree);
    // A folder from a source on disk.
    TDirEntry(TImageTree& Tree, TDirEntry& ParentDir, const TFindData& Fd);
    // A folder read back from a medium, or created on the way to a destination.
    TDirEntry(TImageTree& Tree, TDirEntry& ParentDir, const std::u16string& Name,
              const TOn_Media_File_Time& Time, std::uint32_t OnMediaDirIndex);

    TImageTree& Tree() const { return *FTree; }
    TDirEntry* ParentDir() const { return FParentDir; }
    bool Root() const { return FRoot; }
    std::uint32_t Attributes() const { return FAttributes; }
    std::int32_t DirCount() const { return static_cast<std::int32_t>(FDirList.size()); }
    std::int32_t FileCount() const { return static_cast<std::int32_t>(FFileList.size()); }
    bool Empty() const { return FDirList.empty() && FFileList.empty(); }
    TDirEntry& GetDirList(std::int32_t Index) const { return *FDirList[Index]; }
    TFileEntry& GetFileList(std::int32_t Index) const { return *FFileList[Index]; }
    std::int32_t Dir_Index() const { return FDir_Index; }
    std::int32_t iso_dir_index() const { return Fiso_dir_index; }
    std::int32_t joliet_dir_index() const { return Fjoliet_dir_index; }
    std::uint32_t OnMediaDirIndex() const { return FOnMediaDirIndex; }
    std::uint32_t IsoDirectoryRecordTableLba() const { return FIsoDirectoryRecordTableLba; }
    std::uint32_t IsoDirectoryRecordTableLength() const { return FIsoDirectoryRecordTableLength; }
    std::uint32_t JolietDirectoryRecordTableLba() const { return FJolietDirectoryRecordTableLba; }
    std::uint32_t JolietDirectoryRecordTableLength() const {
        return FJolietDirectoryRecordTableLength;
    }
    std::uint32_t udf_file_entry_sector() const { return Fudf_file_entry_sector; }
    void SetTimes(const TOn_Media_File_Time& Time) { FTime = Time; }
    // Where a folder read back came from: its path-table number and directory table.
    void SetImportedLocation(std::uint32_t OnMediaDirIndex, std::uint32_t TableLba) {
        FOnMediaDirIndex = OnMediaDirIndex;
        FIsoDirectoryRecordTableLba = TableLba;
    }
    // The access path: the tree's FileAccessPrefix without trailing delimiter, then the long
    // names from the root, "\" separated.
    std::string GetAccessPath() const;

    TDirEntry& AddDir(const TFindData& Fd);
    TDirEntry& AddDir(const std::u16string& Name, const TOn_Media_File_Time& DirTime,
                      std::uint32_t OnMediaDirIndex);
    TFileEntry& AddFile(const std::string& FqFileName, const TFindData& Fd,
                        const std::u16string& DstFileName = {});
    TFileEntry& AddFile(const TFileEntry& Source, const std::u16string& NewName);
    TFileEntry& AddFile(const std::string& FqFileName, std::uint32_t Attributes,
                        const TOn_Media_File_Time& FileTime, const std::u16string& Name,
                        const Tfile_fragments& Fragments, std::int64_t Size);
    bool RemoveFile(const TFileEntry& File);
    bool RemoveDir(const TDirEntry& Dir);
    void Clear();

    // Another file of this folder has exactly File's long name.
    bool Isduplicated(const TFileEntry& File) const;
    // Frees the other files of this folder named exactly like Src; answers how many.
    std::int32_t RemoveDuplicate(const TFileEntry& Src);
    void SelectAll();
    // Clears every file's selection and answers how many were selected.
    std::int32_t ClearSelection();
    std::int32_t RemoveSelected();

    // Appends the files of this folder, then (with Recurse) those below; answers the count.
    std::int32_t GetAllFiles(std::vector<TFileEntry*>& List, bool Recurse) const;
    // Calls Proc for each file (then below, with Recurse) until it answers false.
    bool EnumFile(const std::function<bool(TDirEntry&, TFileEntry&)>& Proc, bool Recurse);
    // With Recurse: Proc for this folder, then for each folder below it, depth first;
    // without: for each sub-folder. Stops, answering false, when Proc answers false.
    bool EnumDir(const std::function<bool(TDirEntry&)>& Proc, bool Recurse);

    // Sums over the files of this folder (and below, with Recurse).
    std::int64_t ContainedFileSize(bool Recurse) const;
    std::int64_t ImportedFileSize() const;
    std::int64_t NewFileSize() const;
    bool HasHugeFile() const;
    // Sectors of the files below this folder; of those not imported, which this session writes.
    std::int64_t DataAllocationSize() const;
    std::int64_t ThisSessionDataAllocationSize() const;
    // Some file below has a source on that drive (an upper-case letter, see OriginalFileDrive).
    bool HasSourceFileInDrive(char DriveLetter) const;
    // Appends the files below that are not imported, this folder's own first (pre-order).
    void PopulateFileList(std::vector<TFileEntry*>& List) const;
    // Appends this folder, then every folder below it (pre-order).
    void PopulateDirList(std::vector<TDirEntry*>& List);

    // Lookups by long name (case-insensitive); -1 or null when missing.
    std::int32_t FindSubDirIndex(const std::u16string& Name) const;
    std::int32_t FindSubFileIndex(const std::u16string& Name) const;
    // The same by ISO name.
    std::int32_t FindIsoSubDirIndex(const std::string& Name) const;
    std::int32_t FindIsoSubFileIndex(const std::string& Name) const;
    TDirEntry* FindAnyDirEntry(const std::u16string& Name, bool Recurse);
    // "*.*" names the folder's first file; with CheckFullPath, Name is a source path
    // (OriginalFilePath, compared exactly) instead of a long name.
    TFileEntry* FindAnyFileEntry(const std::u16string& Name, bool Recurse,
                                 bool CheckFullPath = false) const;
    TDirEntry* FindPath(const std::u16string& Path);

    std::int32_t RecurseDirCount() const;
    std::int32_t RecurseFileCount() const;
    // Depth below the root (the root 0).
    std::int32_t Udf_directory_link_count() const;
    std::string MediaPath() const;

    // ---- checks, extraction and listing (media_check.cpp, tree_extraction.cpp,
    // file_listing.cpp) ----
    bool CheckOnMedia(TStream* RawStream, bool& FinishNow, bool FastMode);
    std::int32_t CompareToFolder(TStream* MediaStream, const std::string& CompareFolder,
                                 ECompareSettings Compare_Settings,
                                 std::vector<std::string>* Comp_report);
    // Extracts the files below this folder into DestFolder (host path); a folder without files
    // creates nothing. Names from the medium never leave DestFolder.
    bool RipToFolder(TStream* MediaStream, const std::string& DestFolder);
    // This folder's files whose source extension occurs in FileMask (every file when empty).
    void BuildFileList(const std::string& FileMask, TFileList& List, bool OriginalPathInList);
    // The files of this folder and below whose source file name matches Mask (null: all).
    void BuildFileList(const TFileMask* Mask, TFileList& List, bool OriginalPathInList);
    std::int64_t TotalSizeOfFileKind(const std::string& FileMask, std::int32_t& NbOfFile) const;
    std::int64_t TotalSizeOfFileKind(const TFileMask* Mask, std::int32_t& NbOfFile) const;

    // Files by weight (higher first) then long name, folders by long name; recursively.
    void Sort();

private:
    friend class TImageTree; // takes the results of a build
    void RenumberMediaDirIndex(std::uint32_t Index);

    bool FRoot = false;
    std::vector<std::unique_ptr<TDirEntry>> FDirList;
    std::vector<std::unique_ptr<TFileEntry>> FFileList;
    TDirEntry* FParentDir = nullptr;
    std::uint32_t FAttributes = kFileAttributeDirectory;
    std::uint32_t FOnMediaDirIndex = 65535;
    // The highest number given to a sub-folder: a larger one needs no renumbering.
    std::uint32_t FHighestSubDirIndex = 0;
    TImageTree* FTree;
    std::uint32_t FIsoDirectoryRecordTableLength = 0;
    std::uint32_t FIsoDirectoryRecordTableLba = 0;
    std::uint32_t FJolietDirectoryRecordTableLength = 0;
    std::uint32_t FJolietDirectoryRecordTableLba = 0;
    std::uint32_t Fudf_file_entry_sector = 0;
    std::int32_t FDir_Index = 0;
    std::int32_t Fiso_dir_index = 0;
    std::int32_t Fjoliet_dir_index = 0;
};

class TImageTree {
public:
    TImageTree();
    ~TImageTree();
    TImageTree(const TImageTree&) = delete;
    TImageTree& operator=(const TImageTree&) = delete;

    void Clear();

    TDirEntry& rootdir() const { return *FRootDir; }
    TVolumeParameters& Volume() { return FVol; }
    const TVolumeParameters& Volume() const { return FVol; }

    // ---- options ----
    bool IncludeIso = false;
    bool IncludeJoliet = false;
    bool IncludeUdf = false;
    bool IncludeCGMSInUDF = false;
    bool IncludeCGMSInISO = false;
    bool IncludeIsoFileVersion = false;
    bool IncludeHidden = true;
    bool IncludeSystem = true;
    bool IsoLevel1 = false;
    bool LastSession = true;
    bool CacheSmallFiles = false;
    bool CacheNetworkFiles = false;
    bool CacheRemovableMediaFiles = false;
    bool CopyPsVolumeDescription = false;
    std::int64_t CacheFileBelowSize = 4096;
    ECacheStrategy CacheStrategy = cache_none;
    TUDF_Revision UDF_Rev = UDF_102;
    TFILE_UPDATE_POLICY DupeFilePolicy = FUP_OLDERORSIZEDIFFER;
    std::int32_t DiscSize = 0;
    std::uint16_t MediaProfile = 0;
    std::uint32_t MediaMaxLba = 0;
    // Set by the user of the tree to stop a scan, a copy or a build.
    bool Abort_Query = false;
    // Reading back takes only DVD-Video folders and files (UDF volumes only).
    bool rfs_OnlyVideoDvdFiles = false;
    // Reading back keeps files that lie beyond MediaMaxLba.
    bool rfs_StoreOutOfBound = false;
    // Minimum milliseconds between OnFileOp progress calls; 0 = every call.
    std::int32_t NotifyTimeSlice = 0;
    // Prefix of the access paths of files read from an image: "iso<" + image path + ">".
    std::string FileAccessPrefix;

    // ---- events ----
    TImageBuildProgressEvent OnBuildProgress;
    TFileErrorEvent OnFileError;
    TLogAddFormatedEvent OnLog;
    TFileOperationProgress OnFileOp;

    // ---- counters and totals ----
    std::int32_t CurrentDirIndex() const { return FCurrentDirIndex; }
    std::int32_t CurrentFileIndex() const { return FCurrentFileIndex; }
    std::int64_t ScannedFilestotalSize() const { return FScannedFilestotalSize; }
    std::int64_t ScannedFilestotalSectors() const { return FScannedFilestotalSectors; }
    std::int64_t ScannedFilestotalSizeWithGranularity() const;
    std::int32_t TotalDirCount() const;
    std::int32_t TotalFilecount() const;
    TFileEntry* FindAnyFileEntry(const std::u16string& Name) const;
    // A letter a-z is taken in upper case.
    bool HasSourceFileInDrive(char DriveLetter) const;
    std::int64_t DataAllocationSize() const { return FVol.DataAllocationSize; }
    TFileEntry* FindMediaFile(const std::u16string& FileName) const;
    TDirEntry* FindMediaPath(const std::u16string& Name) const { return FRootDir->FindPath(Name); }
    // The root's first file, else the first one found below, depth first.
    TFileEntry* FirstFile() const;
    std::int64_t ImportedFileSize() const { return FRootDir->ImportedFileSize(); }
    std::int64_t NewFileSize() const { return FRootDir->NewFileSize(); }

    // ---- results of the last build ----
    std::int64_t CacheSize() const { return FCacheSize; }
    std::int64_t CacheProgress() const { return FCacheProgress; }
    std::int64_t ImageSize() const { return FImageSize; }
    // The session being built starts at NewSessionStartLba, with NewSessionFreeBlocks sectors
    // free. Both follow SetSessionLimit only when a file system was read back (else 0); the
    // answer is whether one was.
    std::uint32_t NewSessionStartLba() const { return FNewSessionStartLba; }
    std::int32_t NewSessionFreeBlocks() const { return FNewSessionFreeBlocks; }
    bool SetSessionLimit(std::uint32_t Start, std::int32_t Size);
    std::uint32_t InCacheTrailingDataStartLba() const { return FInCacheTrailingDataStartLba; }
    std::uint32_t InCacheTrailingDataOffset() const { return FInCacheTrailingDataOffset; }
    std::uint32_t InCacheTrailingDataSize() const { return FInCacheTrailingDataSize; }
    std::int32_t VideoDVDStartSector() const { return FVideoDVDStartSector; }
    void SetVideoDVDStartSector(std::int32_t Sector) { FVideoDVDStartSector = Sector; }
    std::int32_t ProposedLayerBreakSector() const { return FProposedLayerBreakSector; }
    void SetProposedLayerBreakSector(std::int32_t Sector);
    std::int32_t LayerBreakGap() const { return FLayerBreakGap; }
    std::uint32_t DataLba() const { return FVol.DataLba; }
    std::int64_t TotalVolumeSize() const { return FVol.VolumeSize; }

    // ---- reading back (image_reader.cpp) ----
    // Recognises the file systems of the session starting at SessionStartLba and adds its
    // folders and files: UDF when usable, else Joliet, else ISO 9660. The tree is not cleared.
    bool ReadFileSystem(TStream* S, std::uint32_t SessionStartLba);
    // The same over MediaStream's base stream; the tree then reads imported files through it.
    bool IntfReadFileSystem(const std::shared_ptr<IStream>& MediaStream,
                            std::int32_t SessionStartLba);
    // Opens an image file, sets FileAccessPrefix to "iso<" + name + ">" and reads it. A CUE
    // sheet (".cue") names the image: its data file is read as the sheet lays it out.
    bool ReadIso(const std::string& Src_Iso);
    // Reads the data file of a sheet already read: its sectors from the first track on, their
    // user data where the tracks' mode puts it. FileAccessPrefix names the sheet.
    bool ReadCueImage(const std::string& SheetPath, const TCueSheet& Sheet);
    // Volume recognition: fills PrecedentSessionVolume; false when nothing is recognised.
    bool CheckFsInPrecedentSession(TStream& S);
    // Files created afterwards copy whether their source is removable or on the network.
    void DetectSourceDriveType(const std::string& Path);
    TVolumeParameters& PrecedentSessionVolume() { return FPsVol; }
    const TVolumeParameters& PrecedentSessionVolume() const { return FPsVol; }
    std::uint32_t PrecedentSessionStartLba() const { return FPrecedentSessionStartLba; }
    bool HasPrecedentSession() const { return FHasPrecedentSession; }
    const std::shared_ptr<IStream>& MediaStream() const { return FMediaStream; }
    bool HasHDFiles() const { return FHasHDFiles; }
    // A file read back joins the folder, or settles against a same-named file from disk by
    // DupeFilePolicy; true when an entry became the medium's copy.
    bool AddImportedFile(TDirEntry& Folder, const std::u16string& Name,
                         const std::string& AccessPath, bool LongNameLookup,
                         const TOn_Media_File_Time& Times, std::int64_t Size,
                         const Tfile_fragments& Fragments, std::uint32_t Attributes);

    // ---- scanning sources (source_scanner.cpp) ----
    // The folder ScanSingle scans, and the tree folder ("\\" path, empty: root) it fills.
    std::string SourceRoot;
    std::string DestinationRoot;
    // Asked for every file a folder scan finds; null accepts every file.
    std::function<bool(const std::string& FileName)> AcceptSourceFile;
    bool Scanning() const { return FScanning; }
    // Adds the sources of a project's list (see source_lines.h); false only when stopped
    // through Abort_Query. Sources that do not exist or cannot be listed are reported in the
    // log and in SkippedSources.
    bool ScanList(const std::vector<std::string>& wsl, bool PreserveSourcePath,
                  bool AlwaysUsePathName, bool aClearFirst);
    // Scans SourceRoot into DestinationRoot; false only while another scan runs.
    bool ScanSingle();
    // Adds one file to DestinationRoot; false only while another scan runs.
    bool ScanSingleFile(const std::string& FileName, const std::string& NewName);
    // Adds one file taken out of an ISO image; false (with a warning) on failure.
    bool AddFileFromIso(const std::string& Image, const std::string& NewName,
                        const std::string& DestFolder, const std::string& Inner);
    // The tree of an image used as a source, read once and kept until Clear.
    TImageTree* GetIsoSource(const std::string& Image, bool Open);
    TDirEntry* GetDestinationFolder(const std::string& Path);
    // The folder at a "\\" path from the root, created when missing and Create is set.
    TDirEntry* ForceMediaPath(const std::string& Path, bool Create);
    const std::vector<std::string>& SkippedSources() const { return FSkippedSources; }

    // ---- checks, extraction and listing ----
    std::int32_t CompareToFolder(TStream* MediaStream, const std::string& CompareFolder,
                                 ECompareSettings Compare_Settings,
                                 std::vector<std::string>* Comp_report);
    // MediaStream null: the tree's own media stream.
    bool RipToFolder(TStream* MediaStream, const std::string& DestFolder);
    void BuildFileList(const std::string& FileMask, TFileList& FileList, bool OriginalPathInList);
    std::int64_t TotalSizeOfFileKind(const std::string& FileMask, std::int32_t& FileCount) const;
    // The long Blu-ray names of a tree read from a medium that kept only 8.3 names (BDM,
    // INDEX.BDM, *.MPL, ...); answers the number of names corrected.
    std::int32_t fix_bdmv_file_names();
    // Files of Source found at the same media path here take Source's source paths;
    // answers the number of files mapped.
    std::int32_t MapOriginalFiles(TImageTree& Source);
    std::int32_t Map_Iso_Sources();

    // ---- file operations ----
    // The overall position of the file operation running (reading back, checking,
    // extracting), handed to OnFileOp.
    void SetFileOpGlobal(std::int64_t Pos, std::int64_t Max) {
        FFileOp_Global_Pos = Pos;
        FFileOp_Global_Max = Max;
    }
    void AdvanceFileOpGlobal(std::int64_t Delta) { FFileOp_Global_Pos += Delta; }
    // Progress of one file through OnFileOp (throttled by NotifyTimeSlice); answers OpOk.
    bool DoFileProgress(TFileEntry* File, std::int64_t LocalMax, std::int64_t LocalPos);
    // Whether a file read back is kept: not out of bound (or rfs_StoreOutOfBound), and
    // OnFileOp may change the answer.
    bool DoImportFile(TFileEntry& File);

    // ---- building (image_writer.cpp) ----
    // Writes the image to Fn: one file, or 1 GiB parts unless DontSpan. The file or the
    // parts are written under partial names (platform/atomic_output.h) and renamed into place only
    // when the build succeeded.
    bool BuildStructures(const std::string& Fn, bool DontSpan);
    // Lays out and writes the whole image into S, sequentially.
    bool BuildStructures(TStream& S);
    // Bytes a build to a file needs on the target's drive.
    std::int64_t EstimatedCacheSize();
    // The sectors the image of the tree takes as a build lays it out (file systems, every
    // file's whole sectors, trailing sectors), placed without writing or reading anything;
    // -1 when it cannot be laid out. Sorts the folders and stamps the root's times.
    std::int64_t LaidOutImageSectors();

    // Hands a format text and its arguments to OnLog, and to the log component.
    void AddLog(TLog_Kind Kind, const std::string& Text, std::vector<FormatArg> Params = {});
    void DoBuildProgress(std::uint16_t Value, TBUILD_IMAGE_OP OpCode);
    // Answers whether to correct and continue; OnFileError decides on the main thread only.
    // Without its answer a source that cannot be opened or whose size changed stops the
    // build; with it, the file is cut or completed with zeros and the log says so.
    bool DoFileError(TFILE_PROBLEM_KIND Kind, const std::string& FileName);

private:
    friend class TFileEntry;
    friend class TDirEntry;

    struct ScanChain;
    bool ScanSourceRoot();
    void ScanFolder(const std::string& Path, TDirEntry& Folder, ScanChain& Chain);
    void SkipSource(const std::string& Source, const std::string& Reason);
    // The tree of the file system recognised in FPsVol.
    bool ReadTreeOf(MediumReader& Medium, UdfVolumeReader& Udf);
    // Reads the file system of an image stream opened from HostFile, named Image in the
    // access paths of its files.
    bool ReadImageStream(std::unique_ptr<TStream> Stream, const std::string& Image,
                         const std::string& HostFile);
    // With SkipZeroRuns, runs of zero sectors become holes of a plain output file.
    bool BuildStructuresTo(TStream& S, bool SkipZeroRuns);
    // The results of a build's placement, as the tree and its entries show them.
    void TakePlacement(const ImagePlacement& Placed);

    std::unique_ptr<TDirEntry> FRootDir;
    TVolumeParameters FVol;
    TVolumeParameters FPsVol;
    std::uint32_t FPrecedentSessionStartLba = 0;
    bool FHasPrecedentSession = false;
    bool FHasHDFiles = false;
    std::shared_ptr<IStream> FMediaStream;
    std::int64_t FFileOp_Global_Pos = 0;
    std::int64_t FFileOp_Global_Max = 0;
    std::int64_t FLastNotifyMs = 0;
    bool FScanning = false;
    std::uint16_t FScanProgress = 0;
    std::vector<std::unique_ptr<TImageTree>> FIso_Sources;
    std::vector<std::string> FSkippedSources;
    std::int32_t FCurrentDirIndex = 1;
    std::int32_t FCurrentFileIndex = 1;
    std::int64_t FScannedFilestotalSize = 0;
    std::int64_t FScannedFilestotalSectors = 0;
    std::int64_t FCacheSize = 0;
    std::int64_t FCacheProgress = 0;
    std::int64_t FImageSize = 0;
    std::uint32_t FNewSessionStartLba = 0;
    std::int32_t FNewSessionFreeBlocks = 0;
    std::uint32_t FInCacheTrailingDataStartLba = 0;
    std::uint32_t FInCacheTrailingDataOffset = 0;
    std::uint32_t FInCacheTrailingDataSize = 0;
    std::int32_t FVideoDVDStartSector = 0;
    std::int32_t FProposedLayerBreakSector = 0;
    std::int32_t FLayerBreakGap = 0;
    bool FRemovableRoot = false;
    bool FRemoteRoot = false;
};

} // namespace pelvor
