// Filling the project from an ISO image, a DVD-Video or Blu-ray folder, or the sessions
// already on a disc.
#include <sys/stat.h>

#include <filesystem>
#include <iterator>

#include "app/host_listing.h"
#include "app/list_line.h"
#include "app/pelvor_project.h"
#include "app/replaced_disc_files.h"
#include "app/title_files.h"
#include "foundation/date_time_utc.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "storage/cue_sheet.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

bool FolderExists(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// A folder that is the root of a mounted file system (a disc, a stick) names nothing; any
// other folder gives the project its name.
bool IsMountRoot(const std::string& folder) {
    struct stat own {
    }, parent{};
    const std::string above = FilePathPart(ExcludeBackslash(folder), false);
    if (stat(folder.c_str(), &own) != 0 || above.empty() || stat(above.c_str(), &parent) != 0)
        return true;
    return own.st_dev != parent.st_dev || own.st_ino == parent.st_ino;
}

// The path with its last folder `from` (compared without case) replaced by `to`.
std::string SiblingFolderPath(const std::string& folder, const std::string& to) {
    return IncludeBackslash(FilePathPart(ExcludeBackslash(folder), false)) + to;
}

// Players look a DVD's files up by their upper-case names, which a copy onto a file system
// that keeps case (a rip copied on Linux) may have lost.
void GiveDvdFileNames(TManagerBaseEntry& folder) {
    const auto& files = static_cast<TManagerFolderEntry&>(folder);
    for (std::int32_t i = 0; i < files.FileCount(false); ++i) {
        TManagerFileEntry& file = files.GetFiles(i);
        file.SetStoredTargetName(Utf8UpperCase(file.TargetName()));
    }
}

// Title files at the root of a disc folder (a copy made without its VIDEO_TS folder) are that
// disc's VIDEO_TS: its files go there, read-only, but not its folders (the disc's own
// AUDIO_TS, an empty VIDEO_TS), which a VIDEO_TS folder never holds.
TManagerFolderEntry* AddTitleFilesAtRoot(TManagerFolderEntry& root, const std::string& disc,
                                         TScanShare& share) {
    const std::optional<THostListing> listing = ListHostEntry(disc);
    const std::optional<std::vector<std::string>> names = ListHostFolder(disc);
    if (!listing || !names) return nullptr;
    TManagerFolderEntry& videoTs = root.NewFolder(BS_ReadOnly, &listing->Data, disc);
    const TScanShare::TList files(share, names->size());
    for (const std::string& name : *names) {
        const std::string path = IncludeBackslash(disc) + name;
        const std::optional<THostListing> file = ListHostEntry(path);
        // An added file counts itself as done.
        if (!file || file->IsFolder() || !videoTs.AddEntry(path, 0)) share.Step();
    }
    return &videoTs;
}

// Why an image could not be read: the reader's own last error, else what the file is.
std::string ImageReadFailure(const std::string& image, const std::string& readerError) {
    if (!readerError.empty()) return readerError;
    std::error_code error;
    const auto size = fs::file_size(image, error);
    if (error) return localise_string("the file cannot be read");
    if (size == 0) return localise_string("the file is empty");
    return localise_string("it holds no ISO 9660, Joliet or UDF file system");
}

// An opened disc folder missing a title's files, or whose index cannot be read, opens all the
// same (the user may mend it), but says which files keep it from playing.
void NoteMissingTitleFiles(TPelvorProject& project) {
    for (std::string& line : TitleFileLines(NamedTitleFiles(project)))
        project.SkippedFiles.push_back(std::move(line));
}

// A file of the project where the disc's earlier sessions hold one of that name is the one the
// next session writes over it when the user settled that against this very disc (replacing the
// disc's file when adding it, or keeping the project's when the disc's came in): the disc's
// file is left out and nothing is asked. One settled against another disc, or against none (a
// file added before the disc was read), is asked about as any other file of a taken name.
bool ReplacedOnTheDisc(const TManagerFolderEntry& folder, const std::string& name,
                       const std::string& disc) {
    const TManagerFileEntry* own = folder.SiblingFile(name);
    if (!own || (own->State & Bs_FromPreviousSessions) || !own->ReplacesFileOfDisc(disc))
        return false;
    AddLogFmt(LK_INFO, "\"%s\" of the earlier sessions is replaced by the project's file \"%s\"",
              folder.MediaPath() + name, own->OriginalPath);
    return true;
}

// The project's own file of a name, which a file of the disc is about to meet.
TManagerFileEntry* OwnFileNamed(const TManagerFolderEntry& folder, const std::string& name) {
    TManagerFileEntry* own = folder.SiblingFile(name);
    return own && !(own->State & Bs_FromPreviousSessions) ? own : nullptr;
}

// What the user answered about a disc's file meeting the project's own `own`, once the disc's
// was added (`Added`) or not. The project's file kept takes the disc's file's place on this
// disc and is not asked about again with it. Both kept, the disc's file keeps its name and the
// project's takes the numbered one: the next session can rename what it writes, never what
// the disc holds, so the window shows what the burn makes. The disc's file replacing the
// project's takes that out of the project. True when that changes what saving writes.
bool SettleAnsweredDiscFile(TManagerFileEntry* own, TManagerFileEntry* added,
                            const std::string& name, const std::string& disc) {
    if (added && added->TargetName() == name) return true;
    if (added) {
        own->SetSettledName(added->TargetName());
        added->SetStoredTargetName(name);
        return true;
    }
    const TManagerFileEntry::TReplacedDiscFile settled{disc, own->MediaPath()};
    if (own->ReplacedDiscFile == settled) return false;
    own->ReplacedDiscFile = settled;
    return true;
}

// Where a file of an image is read from: its own source where the image was made of host
// files, else the image itself.
std::string ImageFileSource(const TImageTree& tree, const TFileEntry& file) {
    return file.OriginalFilePath().empty() ? tree.FileAccessPrefix + file.MediaFilePath()
                                           : file.OriginalFilePath();
}

void TakeImageFile(TManagerFileEntry& entry, TBaseEntryStates state, const std::string& source,
                   const TFileEntry& file) {
    entry.State = state;
    entry.OriginalPath = source;
    entry.Size = file.Size();
    entry.CreationTime = UtcToLocal(file.UTCCreationTime());
    entry.ModificationTime = UtcToLocal(file.UTCModificationTime());
}

} // namespace

void TPelvorProject::RemoveImportedSessions() {
    FEarlierSessionsDisc.clear();
    std::vector<TManagerFileEntry*> files;
    FRootDir->GetAllFiles(files, true, BS_ReadOnly | Bs_FromISOImage | Bs_Plugins);
    bool removed = false;
    for (TManagerFileEntry* file : files)
        if (file->State & Bs_FromPreviousSessions) removed |= file->Parent()->RemoveEntry(*file);
    if (removed) NotifyEarlierSessionsChanged();
}

void TPelvorProject::NotifyEarlierSessionsChanged() {
    // The earlier sessions' files are the disc's and are never saved: the project stays as
    // saved (or as changed) as it was.
    const bool upToDate = FUpToDate;
    NotifyStructureChanged();
    FUpToDate = upToDate;
}

void TPelvorProject::TakeVolumeName(const TVolumeParameters& volume) {
    if (volume.have_UDF())
        FProjectName = volume.Udf.VolumeId;
    else if (volume.have_joliet())
        FProjectName = volume.Joliet.VolumeId;
    else if (volume.have_iso())
        FProjectName = volume.Iso.VolumeId;
}

std::vector<std::string> TPelvorProject::TakeFilesGained(const TImageTree& before,
                                                         TImageTree& now) {
    std::vector<std::string> gained;
    now.rootdir().EnumFile(
        [&](TDirEntry& folder, TFileEntry& file) {
            const std::string path = file.MediaFilePath();
            if (before.FindMediaFile(Utf8ToUtf16(path))) return true;
            const std::string source = ImageFileSource(now, file);
            if (!IsListSafeText(source)) {
                gained.push_back(SafeFormat(
                    "%s (%s)", path,
                    localise_string("Name holds |, a tab, a line break or invalid UTF-8")));
                return true;
            }
            TManagerFolderEntry& target = FRootDir->ForceFolderPath(folder.MediaPath(), 0);
            if (TManagerFileEntry* entry =
                    target.AddFile(Utf16ToUtf8(file.JolietName()), nullptr)) {
                TakeImageFile(*entry, 0, source, file);
                gained.push_back(path);
            }
            return true;
        },
        true);
    if (!gained.empty()) NotifyStructureChanged();
    return gained;
}

bool TPelvorProject::GetFsFromImageTree(TImageTree& srcTree, TBaseEntryStates state,
                                        const std::vector<std::string>* patch) {
    RemoveImportedSessions();
    const bool earlierSessions = (state & Bs_FromPreviousSessions) != 0;
    const std::string disc = earlierSessions ? EarlierSessionsDiscIdentity(srcTree) : "";
    FImportingEarlierSessions = earlierSessions;
    bool ownFilesChanged = false;
    srcTree.CopyPsVolumeDescription = true;
    std::size_t fileCount = 0;
    srcTree.rootdir().EnumFile(
        [&](TDirEntry&, TFileEntry&) {
            ++fileCount;
            return true;
        },
        true);
    const TScanShare::TList walked(FScanShare, fileCount);
    bool seen = false;
    srcTree.rootdir().EnumFile(
        [&](TDirEntry& folder, TFileEntry& file) {
            const std::string source = ImageFileSource(srcTree, file);
            if (patch && std::find(patch->begin(), patch->end(), source) == patch->end()) {
                FScanShare.Step();
                return true;
            }
            seen = true;
            const std::string name = Utf16ToUtf8(file.JolietName());
            if (!IsListSafeText(source)) {
                FScanShare.Step();
                SkippedFiles.push_back(SafeFormat(
                    "%s (%s)", name,
                    localise_string("Name holds |, a tab, a line break or invalid UTF-8")));
                return true;
            }
            TManagerFolderEntry& target = FRootDir->ForceFolderPath(folder.MediaPath(), state);
            if (earlierSessions && ReplacedOnTheDisc(target, name, disc)) {
                FScanShare.Step();
                return !Abort_Query;
            }
            TManagerFileEntry* own = earlierSessions ? OwnFileNamed(target, name) : nullptr;
            // An added file counts itself as done; every other file is counted here.
            TManagerFileEntry* entry = target.AddFile(name, nullptr);
            if (own && !Abort_Query)
                ownFilesChanged |= SettleAnsweredDiscFile(own, entry, name, disc);
            if (!entry) {
                FScanShare.Step();
                return !Abort_Query;
            }
            TakeImageFile(*entry, state, source, file);
            return !Abort_Query;
        },
        true);
    FImportingEarlierSessions = false;
    if (earlierSessions) FEarlierSessionsDisc = disc;
    NotifyScanProgress(nullptr, Sc_FileScanDone);

    // A disc's name names a new project; the user's own name (a rename, a saved project's
    // name) is what the next session is to be called, whatever the disc was called before.
    if (!earlierSessions || !FHasOwnName) TakeVolumeName(srcTree.PrecedentSessionVolume());
    // The earlier sessions' files are never saved; the answers about the project's own are.
    if (seen && earlierSessions && !ownFilesChanged)
        NotifyEarlierSessionsChanged();
    else if (seen)
        NotifyStructureChanged();
    return true;
}

bool TPelvorProject::LoadISOImageFile(const std::string& isoFileName) {
    if (!IsCueSheetName(isoFileName) && Utf8UpperCase(FileExtPart(isoFileName)) != ".ISO")
        return false;
    TImageTree& original = FISOImageInfos->OriginalISO();
    original.Clear();
    NotifyScanProgress(nullptr, Sc_FileScanStart);
    bool result = false;
    if (!IsListSafeText(isoFileName)) {
        SkippedFiles.push_back(
            SafeFormat("%s (%s)", isoFileName,
                       localise_string("Name holds |, a tab, a line break or invalid UTF-8")));
    } else {
        std::string readerError;
        const TLogAddFormatedEvent formerLog = original.OnLog;
        original.OnLog = [&](TImageTree&, TLog_Kind kind, const std::string& text,
                             const std::vector<FormatArg>& params) {
            if (kind == LK_ERROR) readerError = SafeFormatArgs(text, params);
        };
        const bool read = FISOImageInfos->ReadOriginalImage(isoFileName, readerError);
        original.OnLog = formerLog;
        if (read)
            result = GetFsFromImageTree(original, 0, nullptr);
        else
            LoadFailure = ImageReadFailure(isoFileName, readerError);
    }
    FUpToDate = result;
    if (!result) {
        FISOImageInfos->SetOriginalFile({});
        return false;
    }
    SetProjectMode(PM_BurnISO);
    FISOImageInfos->SetOriginalFile(isoFileName);
    // Kept for a patched copy of the image.
    FISOImageInfos->CopyPrecedentSessionVolmueDesc();
    return true;
}

bool TPelvorProject::LoadDVDIndexFile(const std::string& indexFileName) {
    if (Utf8UpperCase(FileNamePart(indexFileName)) != "VIDEO_TS.IFO") return false;
    const std::string folder = FilePathPart(indexFileName, false);
    if (!FolderExists(folder)) return false;

    // The mode first, so that the folder is taken with the DVD-Video file types.
    SetProjectMode(PM_DVDVideo);
    FRootDir->ClearContent();
    NotifyScanProgress(nullptr, Sc_FileScanStart);
    // The index lies in the disc's VIDEO_TS folder, or at the root of the disc folder.
    const bool inVideoTs = Utf8UpperCase(FileNamePart(ExcludeBackslash(folder))) == "VIDEO_TS";
    const std::string disc =
        inVideoTs ? FilePathPart(ExcludeBackslash(folder), false) : ExcludeBackslash(folder);
    // VIDEO_TS and AUDIO_TS, one import.
    const TScanShare::TList folders(FScanShare, 2);
    TManagerBaseEntry* videoTs = inVideoTs ? FRootDir->AddEntry(folder, BS_ReadOnly)
                                           : AddTitleFilesAtRoot(*FRootDir, disc, FScanShare);
    FScanShare.Step();
    if (!videoTs) return false;
    videoTs->SetStoredTargetName("VIDEO_TS");
    GiveDvdFileNames(*videoTs);
    const std::string audioTs = IncludeBackslash(disc) + "AUDIO_TS";
    TManagerBaseEntry* audio =
        FolderExists(audioTs) ? FRootDir->AddEntry(audioTs, BS_ReadOnly) : nullptr;
    if (!audio) audio = &FRootDir->NewFolder(BS_ReadOnly, nullptr, "AUDIO_TS");
    audio->SetStoredTargetName("AUDIO_TS");
    GiveDvdFileNames(*audio);
    if (!IsMountRoot(disc)) FProjectName = FileNamePart(disc);
    NoteMissingTitleFiles(*this);
    return true;
}

bool TPelvorProject::LoadBDIndexFile(const std::string& indexFileName) {
    const std::string name = Utf8UpperCase(FileNamePart(indexFileName));
    if (name != "INDEX.BDMV" && name != "INDEX.BDM") return false;
    const std::string folder = FilePathPart(indexFileName, false);
    if (Utf8UpperCase(FileNamePart(folder)) != "BDMV" || !FolderExists(folder)) return false;

    SetProjectMode(PM_BluRay);
    FRootDir->ClearContent();
    NotifyScanProgress(nullptr, Sc_FileScanStart);
    // BDMV and its companions, one import.
    const char* const companions[] = {"CERTIFICATE", "AACS"};
    const TScanShare::TList folders(FScanShare, 1 + std::size(companions));
    const bool added = FRootDir->AddEntry(folder, BS_ReadOnly) != nullptr;
    FScanShare.Step();
    if (!added) return false;
    for (const char* companion : companions) {
        const std::string path = SiblingFolderPath(folder, companion);
        if (FolderExists(path)) FRootDir->AddEntry(path, BS_ReadOnly);
        FScanShare.Step();
    }
    const std::string disc = FilePathPart(ExcludeBackslash(folder), false);
    if (!IsMountRoot(disc)) FProjectName = FileNamePart(disc);
    NoteMissingTitleFiles(*this);
    return true;
}

} // namespace pelvor
