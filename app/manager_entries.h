// The entry tree of a burning project: which source files go onto the disc, under which
// names and folders. A folder owns its sub-folders and files; every entry knows its folder
// and the project it belongs to.
//
// Paths on the medium use "\" ("\Music\a.mp3", the root "\"); sources are host paths or
// image references ("iso<" image path ">" path inside the image).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/file_duplicate_policy.h"
#include "foundation/date_time.h"
#include "foundation/source_stamp.h"
#include "storage/file_system_interfaces.h"

namespace pelvor {

class TPelvorProject;
class TManagerFolderEntry;
class TManagerFileEntry;
class TSiblingNameIndex;

// Bits of TBaseEntryStates. Entries with any bit are left out of list-file lines.
enum TBaseEntryState : std::uint8_t {
    BS_ReadOnly = 1 << 0,
    Bs_FromISOImage = 1 << 1,
    Bs_FromPreviousSessions = 1 << 2,
    Bs_Plugins = 1 << 3,
};
using TBaseEntryStates = std::uint8_t;

// One list-file line with the file it stands for; a folder that holds no listed file has a
// line of its own (no source, its target folder) and no entry.
struct TManagerListLine {
    std::string Text;
    TManagerFileEntry* Entry = nullptr;
};

// The name a file stored under `Name` is shown and written under: an MP3 project gives a
// measured file the extension ".mp3". Siblings are told apart in this form, as on the disc.
std::string ShownFileName(const TPelvorProject& Project, const std::string& Name, double Duration);

// Whether a name typed or listed can name an entry: not blank, one a list line can carry, and
// without a "\" (which would split it into folders once the line is read back).
bool IsUsableTargetName(const std::string& Name);

// A name typed or listed for a file of `SourceExtension`, shown under `ShownExtension`: nothing
// of the text is cut ("Version 1.5 notes" becomes "Version 1.5 notes.dat"); a text ending with
// the source's extension is taken as it is, one ending with the shown one has it replaced.
std::string NameKeepingExtension(const std::string& Text, const std::string& SourceExtension,
                                 const std::string& ShownExtension);

class TManagerBaseEntry {
public:
    virtual ~TManagerBaseEntry() = default;
    TManagerBaseEntry(const TManagerBaseEntry&) = delete;
    TManagerBaseEntry& operator=(const TManagerBaseEntry&) = delete;

    TManagerFolderEntry* Parent() const { return FParent; }
    TPelvorProject& Project() const { return *FProject; }
    bool IsFolder() const { return FIsFolder; }

    // ---- what the entry is: sizes and times from the source's listing ----
    std::int64_t Size = 0;
    double Duration = 0; // seconds of playable audio; 0 when not measured
    // The source: a host path, an image reference, or (a folder made from a list line)
    // only its name.
    std::string OriginalPath;
    std::string JolietName; // the source's own name
    TBaseEntryStates State = 0;
    TDateTime CreationTime = 0, ModificationTime = 0; // local time
    void* Node = nullptr;                             // a view's own data

    // ---- names and place on the medium ----
    // The stored target name; empty means JolietName.
    const std::string& StoredTargetName() const { return FTargetName; }
    void SetStoredTargetName(std::string Name);
    // Stores a name settled against the siblings in the form the entry is shown under (an MP3
    // project's "a_1.mp3"): a file keeps its source's extension underneath.
    void SetSettledName(const std::string& Shown);
    // The root answers the project name; in an MP3 project a measured file answers its
    // name with the extension ".mp3".
    std::string TargetName() const;
    // A rename as the user asks it: blank names and names a list line cannot carry change
    // nothing; a file keeps its source's extension after the whole text typed (unless the
    // text ends with it); a name taken by a sibling of the same kind is refused. On the root
    // it renames the project, but for an image burnt as it is, which keeps its label.
    void SetTargetName(const std::string& Value);
    // The other entry of this one's kind in its folder that already holds the name a rename
    // to `Value` would give; null when there is none.
    const TManagerBaseEntry* SiblingNamed(const std::string& Value) const;
    // The extension a rename of this file keeps (its source's, as the file is shown); empty
    // for folders and files without one.
    std::string KeptExtension() const;
    std::string MediaPath() const;
    // Read-only itself or inside a read-only folder (a disc structure opened from its index,
    // whose files the burn takes as the index names them): neither renamed, moved nor
    // removed, and nothing is put into it.
    bool ReadOnly() const;
    // Position in the parent's folder or file list; 0 for the root.
    std::int32_t Index() const;

    // How a candidate compares with this entry (the one already present).
    TFileCompareResult CompareWith(const TManagerBaseEntry& Candidate) const;
    TFileCompareResult CompareWith(const TFindData& Candidate) const;
    // A listing record describing this entry for the shell views.
    void FillShellData(TFindData& Data) const;

protected:
    TManagerBaseEntry(TManagerFolderEntry* Parent, TPelvorProject& Project, bool IsFolder);
    // Name and times from a listing record (UTC), or the path's name and the current time.
    void TakeListing(const TFindData* Listing, const std::string& Path);

private:
    friend class TManagerFolderEntry; // moves an entry between folders
    std::string NameWithSourceExtension(const std::string& Text) const;
    TManagerFolderEntry* FParent;
    TPelvorProject* FProject;
    bool FIsFolder;
    std::string FTargetName;
    std::uint64_t FImportRun = 0; // the import that made the entry
};

class TManagerFileEntry : public TManagerBaseEntry {
public:
    // The shell's type name (at most 80 characters) and icon, asked once.
    const std::string& FileDescription();
    std::int32_t ShellIconIndex();
    bool UpdateShellInfo();

    std::int32_t AudioStreamCount = 0;
    std::int32_t AudioStreamIndex = -1; // -1: none chosen

    // The size of the file once converted at the project's MP3 bit rate.
    std::int64_t MP3ConvertedSize() const;
    // The file's project-list line; written for burning, an MP3 project names the
    // converted file in the MP3 temporary folder. `DiscName`, when given, is the name the
    // file takes on the disc in place of its own.
    std::string GetListLine(bool ForWrite, const std::string& DiscName = {}) const;
    // The file the last MP3 conversion wrote for this entry (empty when none): a burn
    // names it under the entry's own name, whatever the file is called in the MP3 folder.
    std::string ConvertedFile;
    // The host source as its size and duration were last measured; none when they were not
    // taken from the file itself (a list line of an image, a test's entry): measured again
    // at the next look.
    std::optional<TSourceStamp> MeasuredAs;

    // The earlier sessions' file of this name, as the user settled it against a disc
    // (replaced_disc_files.h): the disc and the target path it was settled at, where this one
    // takes its place. A file moved or renamed since has settled nothing.
    struct TReplacedDiscFile {
        std::string Disc, Path;
        bool operator==(const TReplacedDiscFile&) const = default;
    };
    TReplacedDiscFile ReplacedDiscFile;
    bool ReplacesDiscFile() const {
        return !ReplacedDiscFile.Disc.empty() && ReplacedDiscFile.Path == MediaPath();
    }
    bool ReplacesFileOfDisc(const std::string& Disc) const {
        return ReplacesDiscFile() && ReplacedDiscFile.Disc == Disc;
    }

private:
    friend class TManagerFolderEntry;
    TManagerFileEntry(TManagerFolderEntry& Parent, TBaseEntryStates State, const TFindData* Listing,
                      const std::string& OriginalPath);

    std::string FFileDescription;
    std::int32_t FShellIconIndex = -1;
};

class TManagerFolderEntry : public TManagerBaseEntry {
public:
    // The root folder of a project.
    explicit TManagerFolderEntry(TPelvorProject& Project);
    ~TManagerFolderEntry() override;

    // ---- content ----
    TManagerFileEntry& GetFiles(std::int32_t Index) const { return *FFileList.at(Index); }
    TManagerFolderEntry& GetFolders(std::int32_t Index) const { return *FDirList.at(Index); }
    std::int32_t FileCount(bool Recurse) const;
    std::int32_t FolderCount(bool Recurse) const;
    // Appends the files (own first, then each sub-folder's when recursing) whose State has
    // none of ExcludeFilter's bits; answers how many were appended.
    std::int32_t GetAllFiles(std::vector<TManagerFileEntry*>& List, bool Recurse,
                             TBaseEntryStates ExcludeFilter = 0) const;
    // No file other than read-only, imported-session and plug-in ones.
    bool Empty() const;
    // Sizes of all files below, or only those of imported sessions.
    std::int64_t TotalSize(bool OnlyImported = false) const;
    double AudioDuration() const;
    std::int64_t MP3ConvertedSize() const;
    // The list lines of the files whose State is empty, depth first, and the line of each
    // folder of the user's layout under which no file is listed (so empty folders reach the
    // disc and come back when the list is read).
    void BuildFileList(std::vector<TManagerListLine>& List, bool ForWrite) const;

    // ---- creating entries as they are (no checks, no conflicts) ----
    TManagerFileEntry& NewFile(TBaseEntryStates State, const TFindData* Listing,
                               const std::string& OriginalPath);
    TManagerFolderEntry& NewFolder(TBaseEntryStates State, const TFindData* Listing,
                                   const std::string& OriginalPath);
    // A file whose duration and name were settled before it is made: the name index holds it
    // under `ShownKey`, the settled name `Shown` folded, once (an MP3 project's name follows
    // the duration, so the tree never holds the file under a name it will not keep).
    TManagerFileEntry& NewSettledFile(const TFindData* Listing, const std::string& OriginalPath,
                                      double Duration, const std::string& Shown,
                                      std::u32string ShownKey);

    // ---- adding from disk, by path and from list lines (entry_adding.cpp) ----
    // A file: with a listing record the skip rules apply; null when refused or stopped.
    // `ChosenStream` (a saved choice, -1 for none) is the audio stream taken of a file that
    // holds several, without asking. `Listed`: the file comes from a list line, so it was in
    // a project already.
    // `ListedName`: the name the list line gives the file (empty: its own), which conflicts
    // are settled on.
    TManagerFileEntry* AddFile(const std::string& FileName, const TFindData* Data,
                               std::int32_t ChosenStream = -1, bool Listed = false,
                               const std::string& ListedName = {});
    // A folder and its content; null when refused, stopped, or (audio CD) flattened.
    TManagerFolderEntry* AddFolder(const std::string& FolderName, const TFindData* Data);
    // A host file or folder, or a file of an image by reference.
    TManagerBaseEntry* AddEntry(const std::string& EntryName, TBaseEntryStates EntryState,
                                std::int32_t ChosenStream = -1, bool Listed = false,
                                const std::string& ListedName = {});
    // Adds the file lines of a list; answers how many entries were added.
    std::int32_t AddFileList(const std::vector<std::string>& List);
    // Lists the host folder (this folder's source when empty) into this folder.
    void ScanFolderContent(const std::string& HostFolder = {});
    // The folder of a list line's "\"-separated folder path, made when missing (the first
    // folder made, if any, in `FirstMade`). The first folder matching each part is taken.
    TManagerFolderEntry& ForceFolderPath(const std::string& Path, TBaseEntryStates State,
                                         TManagerFolderEntry** FirstMade = nullptr);
    TManagerFileEntry* FindFile(const std::string& Name, bool ByTargetName, bool Recurse) const;
    // The file of this folder shown under the name, as the disc compares names (through the
    // import's name index while one runs); `Key`, when given, is the name folded already.
    TManagerFileEntry* SiblingFile(const std::string& TargetName) const;
    TManagerFileEntry* SiblingFile(const std::string& TargetName, const std::u32string& Key) const;
    TManagerFolderEntry* FindFolder(const std::string& Name, bool ByTargetName, bool Recurse) const;
    // OriginalPath folded (`EntryNameKey`), which every line of a list compares the folders of
    // its path by: folded again only when the source changed.
    const std::u32string& SourceKey() const;
    // Settles a wanted name, in the form the entry will be shown under, against the siblings
    // of its kind; false refuses the entry.
    bool ResolveNameConflict(const std::string& Wanted, std::string& Resolved,
                             const TFindData* Data, bool IsFolder);
    // The same, Sibling being the entry of its kind already found under the wanted name.
    // RefusingRule, when given, takes the rule line of a remembered policy that refused it.
    bool ResolveNameConflict(const std::string& Wanted, std::string& Resolved,
                             const TFindData* Data, bool IsFolder, TManagerBaseEntry* Sibling,
                             std::string* RefusingRule = nullptr);

    // ---- removing ----
    // Takes the entry out of this folder and frees it; false for the root or a stranger.
    bool RemoveEntry(TManagerBaseEntry& Entry);
    void ClearContent();
    // An entry of this folder that an import replaces: outside an import, or made by the same
    // import, it goes at once; any other waits with the project until the import ends (a
    // cancel puts it back).
    void RemoveReplacedEntry(TManagerBaseEntry& Entry);
    // Frees every entry below this folder that the import `Run` made.
    void RemoveImported(std::uint64_t Run);
    // Puts an entry taken out of this folder back at `Index` of its list (or last).
    void PutBack(std::unique_ptr<TManagerBaseEntry> Entry, std::int32_t Index);

    // ---- moving (the checks are the project's MoveEntries) ----
    // Whether this folder is the entry or holds it at any depth.
    bool Contains(const TManagerBaseEntry& Entry) const;
    // Puts a file of this folder at another position of its file list.
    void MoveFile(TManagerFileEntry& File, std::int32_t Index);
    // Takes the entry out of its folder and appends it to this folder's list of its kind.
    void Adopt(TManagerBaseEntry& Entry);

private:
    friend class TManagerBaseEntry;
    TManagerFolderEntry(TManagerFolderEntry& Parent, TBaseEntryStates State,
                        const TFindData* Listing, const std::string& OriginalPath);

    struct ScanChain;
    void ScanInto(const std::string& HostFolder, ScanChain& Chain);
    TManagerFolderEntry* SiblingFolder(const std::string& TargetName) const;
    bool NameTaken(const std::string& Name, bool IsFolder) const;
    std::string NumberedName(const std::string& Wanted, bool IsFolder) const;
    bool SkipRefusedFile(const TFindData& Data, const std::string& FileName);
    // The lines of this folder and those below; a burn's `DiscPaths` (folded) are the paths
    // already given.
    void AppendFileList(std::vector<TManagerListLine>& List, bool ForWrite,
                        std::set<std::u32string>& DiscPaths) const;
    // The file's name on the disc: its own, or numbered when an earlier line took that path.
    std::string DistinctDiscName(const TManagerFileEntry& File,
                                 std::set<std::u32string>& DiscPaths) const;

    // The folder's index of names while an import runs, or null (made on its first lookup).
    TSiblingNameIndex* NameIndex() const;
    // An entry of this folder came, went or was renamed; the index follows when it serves.
    void NameIndexAdd(TManagerBaseEntry& Entry);
    void NameIndexRemove(const TManagerBaseEntry& Entry);
    void NameIndexRenamed(TManagerBaseEntry& Entry);

    std::vector<std::unique_ptr<TManagerFolderEntry>> FDirList;
    std::vector<std::unique_ptr<TManagerFileEntry>> FFileList;
    mutable std::unique_ptr<TSiblingNameIndex> FNameIndex;
    mutable std::string FSourceKeyOf; // the OriginalPath FSourceKey was folded from
    mutable std::u32string FSourceKey;
};

// Measures a media file for the project: with ByMode the project mode decides whether it is
// measured at all (and a data or MP3 project may ask once about the media player); without
// Probe a matching name is enough. False refuses the file.
bool ProbeMediaFile(TPelvorProject& Project, const std::string& FileName, double& Duration,
                    std::int32_t& AudioStreamCount, bool Probe, bool ByMode);

} // namespace pelvor
