// The one burning project of the application: its mode, entry tree, name, writer and speed,
// MP3 bit rate, duplicate policy, the ISO image it burns or patches, its multisession
// choices, the files refused by the last import, and the events through which it reports.
// Every "new project" clears it instead of replacing it. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/file_duplicate_policy.h"
#include "app/image_plan.h"
#include "app/iso_image_infos.h"
#include "app/manager_entries.h"
#include "app/project_modes.h"
#include "app/scan_share.h"
#include "foundation/extension_filter.h"
#include "storage/image_tree.h"

namespace pelvor {

class TPelvorSettings;

// The folder holding the burn jobs handed to the burn engine.
std::string BurnJobFolder();

// What the media player the project may carry along takes on the disc.
inline constexpr std::int64_t kMediaPlayerPluginBytes = 26'000'000;

enum TFileScanProgressOp : std::uint8_t {
    Sc_FileScanStart,
    Sc_FileScanProgress,
    Sc_FileScanDone,
    Sc_ProjectLoadDone,
    Sc_ProjectSaveDone,
    Sc_AskForKRU,
};

enum TMultisessionDiscPolicy : std::uint8_t {
    MDP_EjectDisc,
    MDP_Ask,
    MDP_EraseThenWriteButDontClose,
    MDP_EraseThenWriteThenClose,
    MDP_WriteButDontClose,
    MDP_WriteThenClose,
};

struct TMultisessionInfos {
    TMultisessionDiscPolicy MultisessionDiscPolicy = MDP_Ask;
    TFILE_UPDATE_POLICY FileUpdatePolicy = FUP_ASK;
};

// Asks how to settle a name conflict: the entry present, the numbered name the candidate
// would get, the policy to answer (it starts as the project's), the comparison, and the
// choice taken for this conflict (it starts as None: the answered policy settles it).
using TFoundFileDoublonEvent = std::function<void(
    TManagerBaseEntry& Existing, const std::string& SuggestedName, TFileDuplicatePolicySet& Answer,
    TFileCompareResult Compare, TConflictChoice& Choice)>;
// Scan progress; Flag is the abort request, or for Sc_AskForKRU whether to include the
// media player. Progress is the share of the import done, from 0 to 1 and never back; 100
// at the end.
using TFileScanProgressEvent = std::function<void(TManagerBaseEntry* Entry, TFileScanProgressOp Op,
                                                  bool& Flag, double Progress)>;

class TPelvorProject {
public:
    explicit TPelvorProject(TPelvorSettings& Settings);
    ~TPelvorProject();
    TPelvorProject(const TPelvorProject&) = delete;
    TPelvorProject& operator=(const TPelvorProject&) = delete;

    // A new, empty project; the mode, the writer, the speed and the multisession choices
    // are kept.
    void Clear();

    TPelvorSettings& Settings() const { return FSettings; }
    TManagerFolderEntry& RootDir() const { return *FRootDir; }
    std::vector<std::string> SkippedFiles;
    // Why the last LoadFromFile (or LoadISOImageFile) opened nothing, for the user; empty
    // after one that succeeded. LoadCancelled: it was the user's own Cancel.
    std::string LoadFailure;
    bool LoadCancelled = false;

    // ---- mode and file types ----
    std::uint8_t ProjectMode() const { return FProjectMode; }
    void SetProjectMode(std::uint8_t Mode);
    const std::string& ProjectModeTitle() const { return FProjectModeTitle; }
    const std::string& ProjectModeDescription() const { return FProjectModeDescription; }
    const TExtensionFilter& ExtensionFilter() const { return FExtensionFilter; }
    const std::string& ExtensionFilterStr() const { return FExtensionFilterStr; }
    const TExtensionTypes& ExtensionTypes() const { return FExtensionTypes; }
    // Whether a file name is allowed for the types (empty: the mode's); type 0 allows all.
    bool FileMatch(const std::string& FileName, const TExtensionTypes& ExtTypes = {}) const;

    // ---- events ----
    TFoundFileDoublonEvent OnFoundFileDoublon;
    TFileScanProgressEvent OnFileScanProgress;
    std::function<void()> OnStructureChanged;
    std::function<void()> OnProjectTypeSwitched;
    void NotifyStructureChanged();
    // Answers false when the import is to stop.
    bool NotifyScanProgress(TManagerBaseEntry* Entry, TFileScanProgressOp Op);
    void NotifyFoundFileDoublon(TManagerBaseEntry& Existing, const std::string& SuggestedName,
                                TFileDuplicatePolicySet& Answer, TFileCompareResult Compare,
                                TConflictChoice& Choice);

    // ---- import state ----
    std::int64_t ScannedFiles = 0;
    std::int64_t ScannedFolders = 0;
    // The lists an import walks report their items here; a scan start outside every list
    // begins a new import (counts and share from nothing).
    TScanShare& ScanShare() { return FScanShare; }
    bool Abort_Query = false;
    // Marks an outermost import: the first one clears a stop request of an earlier import.
    class ImportScope {
    public:
        explicit ImportScope(TPelvorProject& Project);
        ~ImportScope();
        ImportScope(const ImportScope&) = delete;
        ImportScope& operator=(const ImportScope&) = delete;

        // Cancel undoes an import: the outermost scope of a stopped one takes out every
        // entry the import made and puts back every entry it replaced, leaving the project as
        // it was. True when it did.
        bool UndoIfCancelled();

    private:
        TPelvorProject& FProject;
    };
    // How many imports were undone so far: a change that ran one left nothing changed.
    std::uint64_t ImportsUndone() const { return FImportsUndone; }
    // The import an entry made now belongs to; 0 outside imports.
    std::uint64_t ImportRun() const { return FImportDepth > 0 ? FImportRun : 0; }
    // An entry an import replaces waits until the import ends, so that a cancelled import can
    // put it back at its place in `Folder`.
    void KeepReplacedEntry(std::unique_ptr<TManagerBaseEntry> Entry, TManagerFolderEntry& Folder,
                           std::int32_t Index);
    // What the folders' name indexes are made for (sibling_name_index.h): a new number at
    // each outermost import and each change of mode; 0 outside imports (no index is used).
    std::uint64_t NameIndexGeneration() const {
        return FImportDepth > 0 ? FNameIndexGeneration : 0;
    }

    // ---- name, policy and totals ----
    const std::string& ProjectName() const { return FProjectName; }
    // The user's name for the project (a rename, or the name its file was saved with).
    void SetProjectName(const std::string& Name) {
        FProjectName = Name;
        FHasOwnName = true;
    }
    // The project name is the disc's volume label: the most characters of `Name` that every
    // file system this project writes keeps whole.
    std::size_t VolumeLabelRoom(const std::string& Name) const;
    TFileDuplicatePolicySet FileDuplicatePolicy() const { return FFileDuplicatePolicy; }
    void SetFileDuplicatePolicy(TFileDuplicatePolicySet Policy);
    std::int32_t MP3TargetBitrateKps() const { return FMP3TargetBitrateKps; }
    void SetMP3TargetBitrateKps(std::int32_t Kps);
    bool UpToDate() const;
    void SetUpToDate(bool Value) { FUpToDate = Value; }
    bool Empty() const { return FRootDir->Empty(); }
    std::int64_t TotalSize() const;
    double TotalDuration() const;
    std::int64_t ImportedFileSize() const { return FRootDir->TotalSize(true); }
    // The bytes the disc must hold for the project, in whole sectors: the tree "Burn!" writes
    // (PutFsToImageTree) as the image writer lays it out (file systems, every file's last
    // sector, closing sectors), the earlier sessions' files counted at their size, each file
    // at the size it was last measured. An image burned as it is takes its own size, as it is
    // on disk now. Below 0 when the image writer cannot lay the tree out (the log says why).
    // Laying the tree out reads the sources' dates and the images the project's files are
    // taken from; the layout is kept until what it is made from changes.
    std::int64_t DiscBytesNeeded() const;
    // How many layouts DiscBytesNeeded has made: a look that changed nothing makes none.
    std::uint64_t LayoutsMade() const { return FLayoutsMade; }
    // The settings the project's image tree is laid out with (what an object added is
    // measured with, shell_fit_state.h).
    TImageTreeOptions ImageTreeOptions() const;

    // ---- writer and speed ----
    // The stored writer letter, else the mode's default writer setting; 0 for none. The
    // writer and the speed are saved with the project: setting other ones changes it, while
    // the defaults the getters store do not.
    char DefaultWriter();
    // The writer the project itself names (read from its file or set), without the default.
    char NamedWriter() const { return FDefaultWriter; }
    void SetDefaultWriter(char Letter);
    // The stored speed text, else the mode's speed setting, else "4x".
    std::string DefaultWriteSpeed();
    void SetDefaultWriteSpeed(const std::string& Text);
    float DefaultWriteSpeedFloat();
    void SetDefaultWriteSpeedFloat(float Speed);
    // The stored sector size, else 2352 for an audio CD and 2048 for the rest.
    std::int32_t WriteSectorSize() const;
    void SetWriteSectorSize(std::int32_t Size) { FWriteSectorSize = Size; }

    TISOImageInfos& ISOImageInfos() { return *FISOImageInfos; }
    const TISOImageInfos& ISOImageInfos() const { return *FISOImageInfos; }
    TMultisessionInfos& MultisessionInfos() { return FMultisessionInfos; }
    std::string ProjectFileLocation;
    std::int32_t Converting = 0;
    void* RootNode = nullptr;

    // ---- moving entries (project_moves.cpp) ----
    // Moves Src onto Dst: a file onto a file of its own folder takes that file's place;
    // otherwise Src goes to the end of Dst's folder (Dst itself when it is a folder), a name
    // conflict there settled by the duplicate policy. False, with nothing moved, for the
    // root, a read-only entry, a folder into itself or below itself, a refused name; true
    // without a change when Src is already there.
    bool MoveEntries(TManagerBaseEntry& Src, TManagerBaseEntry& Dst);

    // ---- the media player plug-in ----
    bool CanAskForKRU() const { return FCanAskForKRU; }
    bool IncludeKRU() const { return FIncludeKRU; }
    void SetIncludeKRU(bool Value) { FIncludeKRU = Value; }
    void AddKRUPluginInProject();
    void RemoveKRUPluginFromProject();
    // Deletes the MP3 temporary folder with its content.
    void CleanTemporaryFolder();

    // ---- the project list file (project_list_file.cpp) ----
    // Writes the project (ForWrite false) or a burn job; false, with an existing file kept,
    // when it cannot be written.
    bool SaveToFile(const std::string& FileName, bool ForWrite);
    // Opens any file the project understands: an ISO image, a DVD-Video or Blu-ray index, a
    // list file, a file list or the file depot. A file already being opened is refused.
    bool LoadFromFile(const std::string& FileName);
    bool LoadFromListFile(const std::string& FileName);
    bool LoadFromDepotFile(const std::string& FileName);
    bool LoadFromFileList(const std::string& FileName);

    // ---- burn jobs (burn_job.cpp) ----
    // Writes the project as a new burn job (a writer letter other than 0 and a non-empty
    // speed become the project's) and starts the burn engine with it; false, after telling
    // the user, when the job cannot be written or the engine cannot be started.
    bool StartWrite(char Writer, const std::string& WriteSpeed);
    // The files whose sources are gone that the user chose to burn without: the jobs written
    // meanwhile leave them out, while the project still holds them (the burn may yet be
    // cancelled or fail).
    void SetBurnedWithout(std::set<const TManagerFileEntry*> Entries) {
        FBurnedWithout = std::move(Entries);
    }
    const std::set<const TManagerFileEntry*>& BurnedWithout() const { return FBurnedWithout; }
    // Takes them out once a burn went ahead without them, so that the list, the capacity bar
    // and the jobs agree (the project is changed); ends the leaving out.
    void RemoveFilesBurnedWithout();

    // ---- imports (project_imports.cpp) ----
    bool LoadISOImageFile(const std::string& ISOFileName);
    bool LoadDVDIndexFile(const std::string& IndexFileName);
    bool LoadBDIndexFile(const std::string& IndexFileName);
    // Copies the files of an image tree into the project (with Patch, only the files whose
    // source path it lists), each with State; the project takes the tree's volume name, but
    // for a disc's earlier sessions only when it has no name of the user's.
    bool GetFsFromImageTree(TImageTree& SrcTree, TBaseEntryStates State,
                            const std::vector<std::string>* Patch);
    void RemoveImportedSessions();
    // The disc whose earlier sessions the project holds (replaced_disc_files.h); empty when
    // it holds none.
    const std::string& EarlierSessionsDisc() const { return FEarlierSessionsDisc; }
    // Whether the earlier sessions' files are being taken in now: a file of a name the project
    // holds is then the disc's.
    bool ImportingEarlierSessions() const { return FImportingEarlierSessions; }

    // ---- image trees ----
    // Applies the settings and the mode to a tree about to be written.
    void InitImagetree(TImageTree& Tree) const;
    // Builds the tree an image of the project is written from into Dst, the tree
    // DiscBytesNeeded measures, with its settings and volume name; false (Dst kept) without
    // files.
    bool PutFsToImageTree(std::unique_ptr<TImageTree>& Dst);
    // The file an image reference names, from the project's image or an image read for it;
    // null when the image or the file is missing.
    const TFileEntry* FindImageFile(const std::string& Reference) const;
    // The tree of an image the project's files are taken from, as the image is now: read
    // again when a file it is made of changed since it was read, so that the layout and a
    // patched copy read the files where they are now. Null when it cannot be read; `ReadAgain`
    // tells whether it was. Not for an image burned as it is, whose tree is the project's.
    // Files the project's own image gained since it was read join the project where the image
    // holds them (the window lists what is burnt); `Gained` names them.
    const TImageTree* ImageTreeAsItIsNow(const std::string& Image, bool& ReadAgain,
                                         std::vector<std::string>& Gained);

private:
    std::set<const TManagerFileEntry*> FBurnedWithout;
    // Shows a change of the earlier sessions' files, which saving never writes.
    void NotifyEarlierSessionsChanged();
    // Adds the files `Now` holds and `Before` did not, as an opening takes them; answers
    // their paths on the disc.
    std::vector<std::string> TakeFilesGained(const TImageTree& Before, TImageTree& Now);
    // Names the project after an image's volume: its UDF name, else its Joliet or ISO 9660 one.
    void TakeVolumeName(const TVolumeParameters& Volume);

    TPelvorSettings& FSettings;
    TExtensionFilter FExtensionFilter;
    std::string FExtensionFilterStr;
    TExtensionTypes FExtensionTypes;
    std::uint8_t FProjectMode = PM_None;
    std::string FProjectModeTitle, FProjectModeDescription;
    std::unique_ptr<TManagerFolderEntry> FRootDir;
    std::string FProjectName;
    bool FHasOwnName = false;
    std::string FEarlierSessionsDisc;
    bool FImportingEarlierSessions = false;
    TFileDuplicatePolicySet FFileDuplicatePolicy{FDP_Ask};
    std::int32_t FMP3TargetBitrateKps = 128;
    bool FUpToDate = true;
    char FDefaultWriter = 0;
    std::string FDefaultWriteSpeed;
    float FDefaultWriteSpeedFloat = 0;
    std::int32_t FWriteSectorSize = 0;
    std::unique_ptr<TISOImageInfos> FISOImageInfos;
    TMultisessionInfos FMultisessionInfos;
    bool FCanAskForKRU = false;
    bool FIncludeKRU = false;
    std::int32_t FImportDepth = 0;
    TScanShare FScanShare;
    std::uint64_t FNameIndexGeneration = 0;
    std::uint64_t FImportRun = 0;
    std::uint64_t FImportsUndone = 0;
    bool FUpToDateBeforeImport = true;
    struct TReplacedEntry {
        std::unique_ptr<TManagerBaseEntry> Entry;
        TManagerFolderEntry* Folder;
        std::int32_t Index;
    };
    std::vector<TReplacedEntry> FReplacedEntries;
    // Images read for the files the project takes from them, kept once read.
    struct TImageSource {
        std::unique_ptr<TImageTree> Tree;
        std::optional<TSourceStamp> ReadAs;
    };
    mutable std::vector<TImageSource> FImageSources;
    std::vector<std::string> FFilesBeingOpened;

    // The last measure of DiscBytesNeeded with what it was laid out from.
    struct TMeasuredLayout {
        TImagePlan Plan;
        std::int64_t Bytes = 0;
    };
    mutable std::optional<TMeasuredLayout> FMeasured;
    mutable std::uint64_t FLayoutsMade = 0;

    std::vector<std::string> ListFileHeader(bool ForWrite) const;
    bool LoadLines(const std::vector<std::string>& Lines);
    TImagePlan ImagePlan() const;
    // Whether a tree's host files are dated as their sources are now: the image written needs
    // it, a layout does not (dates move no sector), and it costs a look at every source.
    enum class TSourceDates { AsTheyAreNow, Unread };
    // The one builder of the project's image tree: files, folders, options and volume name.
    std::unique_ptr<TImageTree> ImageTreeOf(const TImagePlan& Plan, TSourceDates Dates) const;
};

} // namespace pelvor
