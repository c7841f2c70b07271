// Adding to the entry tree: files and folders from disk with their skip rules, entries by
// path, the lines of a list, and the settling of names already taken.

#include <algorithm>
#include <map>
#include <vector>

#include "app/file_conflict_choice.h"
#include "app/host_listing.h"
#include "app/list_line.h"
#include "app/manager_entries.h"
#include "app/media_prober.h"
#include "app/pelvor_project.h"
#include "app/shown_source_path.h"
#include "app/sibling_name_index.h"
#include "foundation/date_time.h"
#include "foundation/date_time_utc.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/pelvor_settings.h"
#include "foundation/unicode_text.h"
#include "storage/path_text.h"
#include "storage/source_lines.h"

namespace pelvor {

// The host folders being walked, so that a link back up the tree is not entered.
struct TManagerFolderEntry::ScanChain {
    std::vector<std::pair<dev_t, ino_t>> Folders;
    bool Holds(const THostListing& listing) const {
        return std::find(Folders.begin(), Folders.end(),
                         std::pair{listing.Device, listing.Inode}) != Folders.end();
    }
};

namespace {

// Named by its whole path: the same name may stand in several folders of an import.
void AddSkipped(TPelvorProject& project, const std::string& path, const std::string& reason) {
    project.SkippedFiles.push_back(SafeFormat("%s (%s)", path, reason));
}

// Where each folder dated from disk lies there.
using TFoldersOnDisk = std::map<const TManagerFolderEntry*, std::string>;

// Takes the dates of the folder on disk.
void DateFolderFrom(TManagerFolderEntry& folder, const THostListing& listing) {
    folder.CreationTime = UtcToLocal(listing.Data.CreationTime);
    folder.ModificationTime = UtcToLocal(listing.Data.LastWriteTime);
}

// A folder read from a list line has no source of its own. Where the folders holding a
// listed file on disk carry the names of the project's folders above it, they are those
// folders: each takes the dates of its own, up to the first folder already dated.
void DateListedFoldersFromDisk(TManagerFolderEntry& folder, const std::string& source,
                               TFoldersOnDisk& onDiskOf) {
    // Most lines follow one of their folder that dated it already.
    if (!folder.Parent() || folder.ModificationTime != 0) return;
    std::string onDisk = FilePathPart(source, false);
    for (TManagerFolderEntry* at = &folder; at->Parent() && at->ModificationTime == 0;
         at = at->Parent(), onDisk = FilePathPart(onDisk, false)) {
        const std::optional<THostListing> listing = ListHostEntry(onDisk);
        if (!listing || !listing->IsFolder() || listing->Data.FileName != at->JolietName) return;
        DateFolderFrom(*at, *listing);
        onDiskOf[at] = onDisk;
    }
}

// A folder without files below one dated from disk is the folder of its name there, when that
// one is a folder: it takes its dates, as does each undated folder between them.
void DateFoldersBelowDatedOnes(const std::vector<TManagerFolderEntry*>& folders,
                               const TFoldersOnDisk& onDiskOf) {
    for (TManagerFolderEntry* folder : folders) {
        std::vector<TManagerFolderEntry*> undated; // from the folder up
        TManagerFolderEntry* at = folder;
        for (; at->Parent() && at->ModificationTime == 0; at = at->Parent())
            undated.push_back(at);
        const auto dated = onDiskOf.find(at);
        if (dated == onDiskOf.end()) continue;
        std::string onDisk = dated->second;
        for (auto below = undated.rbegin(); below != undated.rend(); ++below) {
            onDisk += "/" + (*below)->JolietName;
            const std::optional<THostListing> listing = ListHostEntry(onDisk);
            if (!listing || !listing->IsFolder()) break;
            DateFolderFrom(**below, *listing);
        }
    }
}

// Folders the list names with no folder on disk to date them by (empty ones, ones named
// otherwise than where their files are) take the time they are read, as any entry made without
// a listing does; so does every undated folder above them.
void DateUndatedListedFolders(const std::vector<TManagerFolderEntry*>& folders) {
    const TDateTime now = Now();
    for (TManagerFolderEntry* folder : folders)
        for (TManagerFolderEntry* at = folder; at->Parent() && at->ModificationTime == 0;
             at = at->Parent())
            at->CreationTime = at->ModificationTime = now;
}

// A target path whose parts climb out of their folder ("..") or name it again (".").
bool LeavesTheRoot(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        const std::string_view part = std::string_view(path).substr(start, end - start);
        if (part == ".." || part == ".") return true;
        start = end + 1;
    }
    return false;
}

std::string UnusableNameReason() {
    return localise_string("Name holds |, a tab, a line break or invalid UTF-8");
}

// Empty when a list line can carry the host path; else why not. On the host a "\" is part of
// a name, but a list line reads it as a folder separator ("back\slash.txt" would come back
// as "slash.txt").
std::string UnusableHostPathReason(const std::string& path) {
    if (!IsListSafeText(path)) return UnusableNameReason();
    if (path.find('\\') != std::string::npos)
        return localise_string("Name holds \\, which a burn job reads as a folder separator");
    return {};
}

bool MatchesMediaTypes(const TPelvorProject& project, const std::string& fileName) {
    return project.FileMatch(fileName, ExtensionTypesOf({ET_Video, ET_Audio, ET_DvdVideo}));
}

// The measurement itself: a media file name, then (when probing) a prober that finds audio
// lasting more than a second. An unknown answer takes the file as it is.
bool MeasureMediaFile(const TPelvorProject& project, const std::string& fileName, double& duration,
                      std::int32_t& audioStreamCount, bool probe) {
    if (!MatchesMediaTypes(project, fileName)) return false;
    if (!probe) return true;
    TMediaProbeAnswer answer;
    try {
        answer = MediaProber().Probe(fileName);
    } catch (...) {
        return false;
    }
    switch (answer.Kind) {
    case TMediaProbeAnswer::Unknown:
        return true;
    case TMediaProbeAnswer::Failed:
        return false;
    case TMediaProbeAnswer::Measured:
        audioStreamCount = answer.AudioStreamCount;
        if (answer.AudioStreamCount < 1 || !(answer.DurationSeconds > 1.0)) return false;
        duration = answer.DurationSeconds;
        return true;
    }
    return false;
}

std::string NumberedCandidate(const std::string& wanted, std::int32_t number, bool isFolder) {
    if (isFolder) return SafeFormat("%s_%d", wanted, number);
    const std::size_t dot = wanted.rfind('.');
    if (dot == std::string::npos || dot == 0) return SafeFormat("%s_%d", wanted, number);
    return SafeFormat("%s_%d%s", wanted.substr(0, dot), number, wanted.substr(dot));
}

} // namespace

bool ProbeMediaFile(TPelvorProject& project, const std::string& fileName, double& duration,
                    std::int32_t& audioStreamCount, bool probe, bool byMode) {
    duration = 0;
    audioStreamCount = 0;
    if (!byMode) return MeasureMediaFile(project, fileName, duration, audioStreamCount, probe);

    const std::uint8_t mode = project.ProjectMode();
    bool accepted = true;
    if (mode == PM_AudioCD || mode == PM_MP3)
        accepted = MeasureMediaFile(project, fileName, duration, audioStreamCount, probe);
    if (accepted && (mode == PM_Data || mode == PM_MP3) && project.Settings().Man_ManagePlugins &&
        project.CanAskForKRU() && !project.IncludeKRU()) {
        double ignoredDuration = 0;
        std::int32_t ignoredCount = 0;
        if (MeasureMediaFile(project, fileName, ignoredDuration, ignoredCount, true))
            project.NotifyScanProgress(nullptr, Sc_AskForKRU);
    }
    return accepted;
}

// ---- name conflicts ----

bool TManagerFolderEntry::NameTaken(const std::string& name, bool isFolder) const {
    return isFolder ? SiblingFolder(name) != nullptr : SiblingFile(name) != nullptr;
}

std::string TManagerFolderEntry::NumberedName(const std::string& wanted, bool isFolder) const {
    for (std::int32_t number = 1;; ++number) {
        std::string candidate = NumberedCandidate(wanted, number, isFolder);
        if (!NameTaken(candidate, isFolder)) return candidate;
    }
}

// Files can come to show one name without being settled against each other (an MP3 project
// names every measured file ".mp3": an audio CD switched to MP3, a file measured only by its
// conversion). One path written twice would lose a file on the disc, so the later one is
// numbered as a kept copy would be, and the log says so; the project stays as it is.
std::string TManagerFolderEntry::DistinctDiscName(const TManagerFileEntry& file,
                                                  std::set<std::u32string>& discPaths) const {
    const std::string shown = file.TargetName();
    const std::string folder = ExtractFilePath(file.MediaPath());
    const auto free = [&](const std::string& name) {
        return !discPaths.contains(EntryNameKey(folder + name)) &&
               (name == shown || !NameTaken(name, false));
    };
    std::string name = shown;
    for (std::int32_t number = 1; !free(name); ++number)
        name = NumberedCandidate(shown, number, false);
    discPaths.insert(EntryNameKey(folder + name));
    if (name != shown)
        AddLogFmt(LK_WARNING,
                  "Two files are \"%s\" on the disc: the later one is written as \"%s\"",
                  folder + shown, name);
    return name;
}

bool TManagerFolderEntry::ResolveNameConflict(const std::string& name, std::string& resolved,
                                              const TFindData* data, bool isFolder) {
    TManagerBaseEntry* sibling = isFolder ? static_cast<TManagerBaseEntry*>(SiblingFolder(name))
                                          : static_cast<TManagerBaseEntry*>(SiblingFile(name));
    return ResolveNameConflict(name, resolved, data, isFolder, sibling);
}

bool TManagerFolderEntry::ResolveNameConflict(const std::string& name, std::string& resolved,
                                              const TFindData* data, bool isFolder,
                                              TManagerBaseEntry* sibling,
                                              std::string* refusingRule) {
    resolved = name;
    if (!sibling) return true;
    TPelvorProject& project = Project();
    TFileDuplicatePolicySet policy = project.FileDuplicatePolicy();
    // What the user chose to be the rule refuses without asking: the caller says so.
    const auto refusedByRule = [&](TFileCompareResult compare) {
        if (refusingRule) *refusingRule = RefusingRule(policy, compare);
        return false;
    };
    if (policy == TFileDuplicatePolicySet{FDP_Never}) return refusedByRule(FCR_Same);

    TFileCompareResult compare = FCR_Same;
    if (data) {
        compare = sibling->CompareWith(*data);
        // A sibling renamed to this name is still in the way: the policy settles it like any
        // other conflict, so that two entries never share a name.
        if (!isFolder && compare == FCR_Same) return false;
    }
    const std::string numbered = NumberedName(name, isFolder);
    resolved = numbered;

    TConflictDecision decision = DecideConflict(policy, compare);
    if (decision == TConflictDecision::Refuse) return refusedByRule(compare);
    if (decision == TConflictDecision::Ask) {
        policy = project.FileDuplicatePolicy();
        TConflictChoice choice = TConflictChoice::None;
        project.NotifyFoundFileDoublon(*sibling, numbered, policy, compare, choice);
        // The choice taken settles this conflict; the answered set is the rule for later ones.
        switch (choice) {
        case TConflictChoice::KeepBoth:
            return true;
        case TConflictChoice::Replace:
            if (!isFolder) RemoveReplacedEntry(*sibling);
            resolved = name; // a folder is merged into the one there
            return true;
        case TConflictChoice::KeepExisting:
            return false;
        case TConflictChoice::None:
            break;
        }
        if (!isFolder) return policy.Has(FDP_Files_KeepBoth);
        if (!policy.HasAny({FDP_Folders_Merge, FDP_Folders_KeepBoth})) return false;
        // The answer holds a folder choice; asking again could only ask forever.
        if (DecideConflict(policy, compare) == TConflictDecision::Refuse) return false;
    }

    if (!isFolder) {
        if (!policy.Has(FDP_Files_KeepBoth)) {
            RemoveReplacedEntry(*sibling);
            resolved = name;
        }
        return true;
    }
    if (policy.Has(FDP_Folders_Merge)) {
        resolved = name;
    } else if (!policy.Has(FDP_Folders_KeepBoth)) {
        RemoveReplacedEntry(*sibling);
        resolved = name;
    }
    return true;
}

// ---- files ----

bool TManagerFolderEntry::SkipRefusedFile(const TFindData& data, const std::string& fileName) {
    TPelvorProject& project = Project();
    const TPelvorSettings& settings = project.Settings();
    if (const std::string reason = UnusableHostPathReason(fileName); !reason.empty()) {
        AddSkipped(project, fileName, reason);
        return true;
    }
    std::string reason;
    if ((data.Attributes & kFileAttributeHidden) && !settings.Be_IncludeHiddenFiles)
        reason = localise_string("Hidden file skipped regarding settings");
    else if ((data.Attributes & kFileAttributeSystem) && !settings.Be_IncludeSystemFiles)
        reason = localise_string("System file skipped regarding settings");
    else if (data.Attributes & kFileAttributeSystem)
        reason = localise_string("Device, FIFO or socket skipped");
    else if (!project.FileMatch(fileName))
        reason = localise_string("File incompatible with current project");
    else
        reason = UnreadableReason(fileName, false);
    if (reason.empty()) return false;
    AddSkipped(project, fileName, reason);
    return true;
}

TManagerFileEntry* TManagerFolderEntry::AddFile(const std::string& fileName, const TFindData* data,
                                                std::int32_t chosenStream, bool listed,
                                                const std::string& listedName) {
    TPelvorProject& project = Project();
    double duration = 0;
    std::int32_t audioStreams = 0;
    if (data) {
        if (SkipRefusedFile(*data, fileName)) return nullptr;
        if (!ProbeMediaFile(project, fileName, duration, audioStreams, true, true)) {
            AddSkipped(project, fileName, localise_string("Error while opening audio/video file"));
            return nullptr;
        }
    }
    // Compared in the form the disc carries: in an MP3 project "a.wav" and "a.flac" are both
    // "a.mp3", so the second is settled as any other file of a taken name.
    const std::string sourceName = data ? data->FileName : ExtractFileName(fileName);
    // A name the list line gives is the one the file is settled on: a taken one is asked about
    // or numbered by the conflict rule as the file's own would be, never left for its own.
    const std::string ownName =
        IsUsableTargetName(listedName)
            ? NameKeepingExtension(listedName, ExtractFileExt(sourceName),
                                   ExtractFileExt(ShownFileName(project, sourceName, duration)))
            : sourceName;
    const std::string wanted = ShownFileName(project, ownName, duration);
    // Folded once: the lookup's key is the one the new file is held under.
    std::u32string wantedKey = EntryNameKey(wanted);
    TManagerFileEntry* taken = SiblingFile(wanted, wantedKey);
    const bool meetsDiscFile = taken && (taken->State & Bs_FromPreviousSessions);
    std::string resolved;
    if (listed && taken && !NameTaken(ownName, false)) {
        // A project saved before names were compared in this form may hold both: the file
        // keeps its place under a numbered name rather than being asked about or lost.
        resolved = NumberedName(wanted, false);
        AddLogFmt(LK_WARNING,
                  "\"%s\" is \"%s\" on the disc, as another file of its folder is: it takes \"%s\"",
                  fileName, wanted, resolved);
    } else if (std::string rule;
               !ResolveNameConflict(wanted, resolved, data, false, taken, &rule)) {
        if (!rule.empty()) AddSkipped(project, fileName, RefusedByRuleReason(rule));
        return nullptr;
    }
    project.ScanShare().Step();
    ++project.ScannedFiles;
    if (!project.NotifyScanProgress(this, Sc_FileScanProgress)) return nullptr;

    const std::string settled = ExtractFileName(resolved);
    TManagerFileEntry& file =
        NewSettledFile(data, fileName, duration, settled,
                       settled == wanted ? std::move(wantedKey) : EntryNameKey(settled));
    // Put in the place of the disc's file of its name: so it stays while this disc is read.
    if (meetsDiscFile && settled == wanted)
        file.ReplacedDiscFile = {project.EarlierSessionsDisc(), file.MediaPath()};
    file.AudioStreamCount = audioStreams;
    if (audioStreams == 1)
        file.AudioStreamIndex = 0;
    else if (chosenStream >= 0 && chosenStream < audioStreams)
        file.AudioStreamIndex = chosenStream;
    // The window asks which track to take once the entry exists to carry the answer.
    if (audioStreams > 1 && file.AudioStreamIndex < 0)
        project.NotifyScanProgress(&file, Sc_FileScanProgress);
    return &file;
}

// ---- folders ----

TManagerFolderEntry* TManagerFolderEntry::AddFolder(const std::string& folderName,
                                                    const TFindData* data) {
    TPelvorProject& project = Project();
    const std::string name = FileNamePart(ExcludeBackslash(folderName));
    if (!IsListSafeText(folderName)) {
        AddSkipped(project, ExcludeBackslash(folderName), UnusableNameReason());
        return nullptr;
    }
    if (data) {
        if (const std::string reason = UnusableHostPathReason(folderName); !reason.empty()) {
            AddSkipped(project, ExcludeBackslash(folderName), reason);
            return nullptr;
        }
        if (const std::string reason = UnreadableReason(folderName, true); !reason.empty()) {
            AddSkipped(project, ExcludeBackslash(folderName), reason);
            return nullptr;
        }
    }
    std::string resolved;
    if (!ResolveNameConflict(data ? data->FileName : name, resolved, data, true)) return nullptr;
    ++project.ScannedFolders;
    if (!project.NotifyScanProgress(this, Sc_FileScanProgress)) return nullptr;

    TManagerFolderEntry* folder = SiblingFolder(resolved);
    if (!folder) folder = &NewFolder(0, data, folderName);
    // A merge lists the incoming folder into the one already there.
    if (data) folder->ScanFolderContent(folderName);
    if (project.ProjectMode() == PM_AudioCD) {
        // Its files went to the root: an audio CD stays flat.
        RemoveEntry(*folder);
        return nullptr;
    }
    folder->SetStoredTargetName(resolved);
    return folder;
}

void TManagerFolderEntry::ScanFolderContent(const std::string& hostFolder) {
    ScanChain chain;
    const std::string folder = hostFolder.empty() ? OriginalPath : hostFolder;
    chain.Folders = HostFolderAndAncestors(folder);
    TScanShare& share = Project().ScanShare();
    if (share.Measuring()) {
        ScanInto(folder, chain);
        return;
    }
    // Counted first, so that a folder of a few large branches and many small ones shows the
    // share of its entries done, not of its branches.
    const TScanShare::TMeasured whole(share, CountHostEntriesBelow(folder));
    ScanInto(folder, chain);
}

void TManagerFolderEntry::ScanInto(const std::string& hostFolder, ScanChain& chain) {
    TPelvorProject& project = Project();
    const std::optional<std::vector<std::string>> names = ListHostFolder(hostFolder);
    if (!names) {
        AddSkipped(project, hostFolder, localise_string("Folder cannot be read"));
        return;
    }
    // An audio CD project stays flat: every file goes to the root.
    TManagerFolderEntry& fileTarget =
        project.ProjectMode() == PM_AudioCD ? project.RootDir() : *this;
    TScanShare& share = project.ScanShare();
    const TScanShare::TList list(share, names->size());
    // A name that adds nothing is done all the same.
    const auto skip = [&](const std::string& name, const std::string& reason) {
        AddSkipped(project, name, reason);
        share.Step();
    };
    for (const std::string& name : *names) {
        const std::string path = IncludeBackslash(hostFolder) + name;
        const std::optional<THostListing> listing = ListHostEntry(path);
        if (!listing) {
            skip(path, localise_string("Broken link or unreadable entry skipped"));
            continue;
        }
        if (!listing->IsFolder()) {
            // An added file counts itself as done.
            if (TManagerFileEntry* file = fileTarget.AddFile(path, &listing->Data))
                file->MeasuredAs = listing->Stamp;
            else
                share.Step();
            if (project.Abort_Query) return;
            continue;
        }
        if (chain.Holds(*listing)) {
            skip(path, localise_string("Link to a folder above skipped"));
            continue;
        }
        if (const std::string reason = UnusableHostPathReason(path); !reason.empty()) {
            skip(path, reason);
            continue;
        }
        if (const std::string reason = UnreadableReason(path, true); !reason.empty()) {
            skip(path, reason);
            continue;
        }
        TManagerFolderEntry* sub = SiblingFolder(name);
        if (!sub) sub = &NewFolder(State, &listing->Data, path);
        chain.Folders.emplace_back(listing->Device, listing->Inode);
        sub->ScanInto(path, chain);
        chain.Folders.pop_back();
        share.Step();
        ++project.ScannedFolders;
        if (!project.NotifyScanProgress(sub, Sc_FileScanProgress)) return;
    }
}

// ---- by path and from lists ----

TManagerBaseEntry* TManagerFolderEntry::AddEntry(const std::string& entryName,
                                                 TBaseEntryStates entryState,
                                                 std::int32_t chosenStream, bool listed,
                                                 const std::string& listedName) {
    TPelvorProject& project = Project();
    TPelvorProject::ImportScope scope(project);
    std::string image, inner;
    const bool imageReference = SplitIsoSourcePath(entryName, image, inner);
    const TFileEntry* imageFile = imageReference ? project.FindImageFile(entryName) : nullptr;
    const std::optional<THostListing> listing =
        imageReference ? std::nullopt : ListHostEntry(entryName);
    if (!imageFile && !listing) {
        project.SkippedFiles.push_back(SafeFormat(localise_string("\"%s\" is no longer available"),
                                                  ShownSourcePath(entryName)));
        return nullptr;
    }
    if (!IsListSafeText(entryName)) {
        AddSkipped(project, entryName, UnusableNameReason());
        return nullptr;
    }

    project.NotifyScanProgress(nullptr, Sc_FileScanStart);
    TManagerBaseEntry* entry = nullptr;
    if (imageFile) {
        if (TManagerFileEntry* file =
                AddFile(ExtractFileName(inner), nullptr, -1, listed, listedName)) {
            file->OriginalPath = entryName;
            file->Size = imageFile->Size();
            file->CreationTime = UtcToLocal(imageFile->UTCCreationTime());
            file->ModificationTime = UtcToLocal(imageFile->UTCModificationTime());
            entry = file;
        }
    } else if (listing->IsFolder()) {
        entry = AddFolder(entryName, &listing->Data);
    } else {
        TManagerFileEntry* file =
            AddFile(entryName, &listing->Data, chosenStream, listed, listedName);
        if (file) file->MeasuredAs = listing->Stamp;
        entry = file;
    }
    if (entry) entry->State = entryState;
    if (scope.UndoIfCancelled()) entry = nullptr;
    project.NotifyScanProgress(nullptr, Sc_FileScanDone);
    return entry;
}

TManagerFolderEntry& TManagerFolderEntry::ForceFolderPath(const std::string& path,
                                                          TBaseEntryStates state,
                                                          TManagerFolderEntry** firstMade) {
    TPelvorProject& project = Project();
    if (project.ProjectMode() == PM_AudioCD) return project.RootDir();
    if (path.empty()) return *this;
    TManagerFolderEntry* folder = &project.RootDir();
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        // A folder made from a list line is known by its name as source; one added from
        // disk by its name on the medium.
        // Folded once: every line of a list asks this of each folder of its path.
        const std::u32string partKey = EntryNameKey(part);
        TManagerFolderEntry* next = nullptr;
        for (const auto& sub : folder->FDirList)
            if (sub->SourceKey() == partKey) {
                next = sub.get();
                break;
            }
        if (!next) next = folder->SiblingFolder(part);
        if (!next) {
            next = &folder->NewFolder(State, nullptr, part);
            if (firstMade && !*firstMade) *firstMade = next;
        }
        folder = next;
    }
    if (folder != &project.RootDir()) folder->State = state;
    return *folder;
}

std::int32_t TManagerFolderEntry::AddFileList(const std::vector<std::string>& list) {
    TPelvorProject& project = Project();
    TPelvorProject::ImportScope scope(project);
    project.Abort_Query = false;
    project.ScannedFiles = project.ScannedFolders = 0;
    project.SkippedFiles.clear();
    project.NotifyScanProgress(nullptr, Sc_FileScanStart);
    TScanShare& share = project.ScanShare();
    const TScanShare::TList lines(share, list.size());
    // Lines mostly follow one another folder by folder.
    THostFolderLookups lookups;
    std::int32_t count = 0;
    std::vector<TManagerFolderEntry*> listedFolders;
    TFoldersOnDisk onDiskOf;
    for (const std::string& text : list) {
        if (project.Abort_Query) break;
        TListLine line;
        const TListLineKind kind = ParseListLine(text, line);
        // Every line is done once read, but for one that adds a file: that file counts itself.
        if (kind == TListLineKind::NotFileLine) {
            share.Step();
            continue;
        }
        if (kind == TListLineKind::BadStreamIndex) {
            AddSkipped(project, text, localise_string("Audio stream index is not a whole number"));
            share.Step();
            continue;
        }
        if (LeavesTheRoot(line.Folder) || LeavesTheRoot(line.Name)) {
            AddSkipped(project, text,
                       localise_string("Target folder or name holds \"..\" or \".\""));
            share.Step();
            continue;
        }
        TManagerFolderEntry* firstMade = nullptr;
        TManagerFolderEntry& folder = ForceFolderPath(line.Folder, 0, &firstMade);
        listedFolders.push_back(&folder);
        if (IsFolderListLine(line)) {
            ++count;
            share.Step();
            continue;
        }
        TManagerBaseEntry* entry =
            folder.AddEntry(line.Source, 0, line.StreamIndex, true, line.Name);
        if (!entry || entry->IsFolder()) share.Step();
        if (!entry) {
            // Folders made only for a file that did not come would be empty ones the user
            // never made.
            if (firstMade) {
                listedFolders.pop_back();
                firstMade->Parent()->RemoveEntry(*firstMade);
            }
            continue;
        }
        ++count;
        // A file was added under the listed name already, or under the one its conflict gave.
        if (entry->IsFolder()) entry->SetTargetName(line.Name);
        if (!entry->IsFolder()) {
            DateListedFoldersFromDisk(folder, line.Source, onDiskOf);
            auto& file = static_cast<TManagerFileEntry&>(*entry);
            // A file the prober could not measure keeps the saved choice as it is.
            if (file.AudioStreamCount == 0)
                file.AudioStreamIndex = std::max(file.AudioStreamIndex, line.StreamIndex);
        }
    }
    // Dated after every line, so that a folder on disk dates the folders it can first.
    DateFoldersBelowDatedOnes(listedFolders, onDiskOf);
    DateUndatedListedFolders(listedFolders);
    const bool undone = scope.UndoIfCancelled();
    project.NotifyScanProgress(nullptr, Sc_FileScanDone);
    if (undone) return 0;
    // Every line refused changes nothing: the project stays as saved.
    if (count > 0) project.NotifyStructureChanged();
    return count;
}

} // namespace pelvor
