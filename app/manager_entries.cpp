// The entries' names, places on the medium, sums and list lines. Adding entries from disk
// and lists is in entry_adding.cpp.
#include "app/manager_entries.h"

#include <algorithm>
#include <cmath>

#include "app/file_type_info.h"
#include "app/list_line.h"
#include "app/pelvor_project.h"
#include "app/sibling_name_index.h"
#include "foundation/date_time_utc.h"
#include "foundation/pelvor_settings.h"
#include "foundation/unicode_text.h"
#include "storage/path_text.h"
#include "storage/source_lines.h"

namespace pelvor {
namespace {

// Counted in characters by FirstCharacters, so a description in a non-Latin script may take more
// than 80 bytes.
constexpr std::size_t kMaxFileDescriptionChars = 80;
constexpr std::uint32_t kArchiveAttribute = 0x20;
constexpr std::uint32_t kNormalAttribute = 0x80;

// Names are compared for every sibling of every file added: ASCII names, the usual case,
// are compared in place; only others go through the full case folding.
bool SameName(const std::string& a, const std::string& b) {
    const auto ascii = [](unsigned char c) { return c < 0x80; };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = a[i], y = b[i];
        if (!ascii(x) || !ascii(y)) return CompareIgnoringCase(a, b) == 0;
        // Only A to Z are shifted: 'A' (65) becomes 97 and matches 'a'. The first ASCII pair that
        // still differs ends the comparison without any folding.
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(x) != lower(y)) return false;
    }
    if (a.size() == b.size()) return true;
    // The longer name's rest decides only when it is not ASCII (a sign that folds away).
    const std::string& longer = a.size() > b.size() ? a : b;
    // "a.txt" against "a.txt2" leaves only the ASCII "2", so the names differ and the full
    // comparison is not needed.
    for (std::size_t i = common; i < longer.size(); ++i)
        if (!ascii(static_cast<unsigned char>(longer[i]))) return CompareIgnoringCase(a, b) == 0;
    return false;
}

// An empty text counts as blank too, because nothing other than a blank or TAB is found in it.
bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// The first `count` characters (not bytes) of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    const std::u32string points = Utf8ToCodePoints(text);
    // A text within the limit is returned untouched; only longer ones are cut below.
    if (points.size() <= count) return text;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count && bytes < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[bytes]);
        // The lead byte tells the length of the sequence: "é" starts with 0xC3, which is below
        // 0xE0, so two bytes are taken. Cutting between whole sequences keeps the result valid
        // UTF-8.
        bytes += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    // A broken last sequence can promise more bytes than the text has, hence the limit to its
    // size.
    return text.substr(0, std::min(bytes, text.size()));
}

// The folder part of a source as a "\"-framed path from the medium's root: a host path's
// folder, or for an image reference the folder inside the image.
std::string SourceFolderOnMedium(const std::string& source) {
    std::string image, inner;
    // The folder keeps its trailing delimiter, so that a one-letter folder is not taken for
    // a drive.
    const std::string folder = SplitIsoSourcePath(source, image, inner)
                                   ? ExtractFilePath(inner)
                                   : ToMediaRootPath(ExtractFilePath(source));
    std::string path = IncludeTrailingPathDelimiter(folder);
    // An inner path "docs\a.txt" gives "docs\" and becomes "\docs\"; a file at the image's root
    // ends up with "\" alone.
    if (path.empty() || path.front() != '\\') path.insert(path.begin(), '\\');
    return path;
}

// The folder's index when it serves the import running now; a stale one is let go.
TSiblingNameIndex* ServingIndex(std::unique_ptr<TSiblingNameIndex>& index,
                                const TPelvorProject& project) {
    // Unlike NameIndex this never builds an index: null means the folder has none to keep up to
    // date, so adding entries costs nothing extra until a lookup has asked for one.
    if (index && index->Generation() != project.NameIndexGeneration()) index.reset();
    return index.get();
}

// The setting counts only in the modes listed; in any other mode files are placed by their project
// folder, whatever the setting says.
bool PreservesSourcePaths(const TPelvorProject& project) {
    switch (project.ProjectMode()) {
    case PM_Data:
    case PM_MP3:
    case PM_CreateISO:
    case PM_Multisession:
    case PM_None:
        return project.Settings().Be_PreservePathName;
    default:
        return false;
    }
}

} // namespace

// ---- base entry ----

TManagerBaseEntry::TManagerBaseEntry(TManagerFolderEntry* parent, TPelvorProject& project,
                                     bool isFolder)
    : FParent(parent), FProject(&project), FIsFolder(isFolder) {}

// A listing carries UTC times, while entries hold local ones. Without a listing the name is the
// last part of the path and both times are the present moment; Size is then left as it was, as it
// is for a folder.
void TManagerBaseEntry::TakeListing(const TFindData* listing, const std::string& path) {
    if (listing) {
        JolietName = listing->FileName;
        CreationTime = UtcToLocal(listing->CreationTime);
        ModificationTime = UtcToLocal(listing->LastWriteTime);
        if (!FIsFolder) Size = listing->Size;
    } else {
        JolietName = ExtractFileName(path);
        CreationTime = ModificationTime = Now();
    }
}

// In an MP3 project "song.wav" with a duration of 180 is shown as "song.mp3", while a file with
// duration 0 keeps its own extension. The stored name is not changed, so another project mode
// shows the original extension again.
std::string ShownFileName(const TPelvorProject& project, const std::string& name, double duration) {
    if (project.ProjectMode() == PM_MP3 && duration > 0) return ChangeFileExt(name, ".mp3");
    return name;
}

// A "\" is refused because MediaPath joins names with it, and a name holding one would read as two
// levels.
bool IsUsableTargetName(const std::string& name) {
    return !IsBlank(name) && IsListSafeText(name) && name.find('\\') == std::string::npos;
}

// With source extension ".flac" and shown extension ".mp3", "b.FLAC" stays as it is, "b.mp3"
// becomes "b.flac" and "b" becomes "b.flac". A source without an extension leaves the text alone.
std::string NameKeepingExtension(const std::string& text, const std::string& sourceExtension,
                                 const std::string& shownExtension) {
    const auto endsWith = [&text](const std::string& ending) {
        return !ending.empty() && text.size() >= ending.size() &&
               CompareIgnoringCase(std::string_view(text).substr(text.size() - ending.size()),
                                   ending) == 0;
    };
    if (sourceExtension.empty() || endsWith(sourceExtension)) return text;
    if (endsWith(shownExtension))
        return text.substr(0, text.size() - shownExtension.size()) + sourceExtension;
    return text + sourceExtension;
}

// The root carries the project's name. Any other entry uses the name given to it or, when there is
// none, its JolietName, and the result is worked out afresh on each call.
std::string TManagerBaseEntry::TargetName() const {
    if (!FParent) return FProject->ProjectName();
    return ShownFileName(*FProject, FTargetName.empty() ? JolietName : FTargetName, Duration);
}

// Refuses without a sign: an unusable name, or one that another sibling of the same kind already
// shows, leaves the old name in place. A caller that must know compares TargetName afterwards.
void TManagerBaseEntry::SetTargetName(const std::string& value) {
    if (!IsUsableTargetName(value)) return;
    if (!FParent) {
        // An image burnt as it is keeps the label it carries: another name would be saved
        // and shown, but never burnt.
        if (!FProject->ISOImageInfos().BurnedAsItIs()) FProject->SetProjectName(value);
        return;
    }
    if (SiblingNamed(value)) return;
    SetStoredTargetName(FIsFolder ? value : NameWithSourceExtension(value));
}

// Folders are compared with folders and files with files, so a file and a folder of one name do
// not count as a clash here. The root has no siblings.
const TManagerBaseEntry* TManagerBaseEntry::SiblingNamed(const std::string& value) const {
    if (!FParent) return nullptr;
    // Compared as it would be shown: in an MP3 project "a.flac" renamed "a" is "a.mp3".
    const TManagerBaseEntry* sibling =
        FIsFolder ? static_cast<const TManagerBaseEntry*>(FParent->SiblingFolder(value))
                  : FParent->SiblingFile(
                        ShownFileName(*FProject, NameWithSourceExtension(value), Duration));
    // Finding the entry itself is no clash; this lets a rename change only the case of a name.
    return sibling == this ? nullptr : sibling;
}

// The extension shown at present, which is ".mp3" for a converted "a.flac". It is empty for
// folders, for the root and for sources without an extension.
std::string TManagerBaseEntry::KeptExtension() const {
    if (FIsFolder || !FParent || ExtractFileExt(OriginalPath).empty()) return {};
    return ExtractFileExt(TargetName());
}

// When "a.flac" is shown as "a.mp3" and renamed "b.mp3", "b.flac" is stored and "b.mp3" is shown
// again. The stored name thus keeps the extension of the real source.
std::string TManagerBaseEntry::NameWithSourceExtension(const std::string& text) const {
    return NameKeepingExtension(text, ExtractFileExt(OriginalPath), KeptExtension());
}

// Renames of an entry already in a folder go through here, so that the parent's name index
// follows. NewSettledFile sets the field directly because its file is not in the list yet.
void TManagerBaseEntry::SetStoredTargetName(std::string name) {
    FTargetName = std::move(name);
    if (FParent) FParent->NameIndexRenamed(*this);
}

// Checks neither the name's characters nor the siblings, unlike SetTargetName; the caller must
// have found a usable and free name beforehand.
void TManagerBaseEntry::SetSettledName(const std::string& shown) {
    SetStoredTargetName(FIsFolder ? shown : NameWithSourceExtension(shown));
}

// The flag is inherited: one read-only folder anywhere above makes the entry read-only, even when
// its own State does not say so.
bool TManagerBaseEntry::ReadOnly() const {
    for (const TManagerBaseEntry* entry = this; entry; entry = entry->FParent)
        if (entry->State & BS_ReadOnly) return true;
    return false;
}

// Folder paths end with "\" and the root is "\" alone, so folder "Rock" in "Music" gives
// "\Music\Rock\" and a file's name can follow directly.
std::string TManagerBaseEntry::MediaPath() const {
    if (!FParent) return "\\";
    if (FIsFolder) return FParent->MediaPath() + TargetName() + "\\";
    // With source paths preserved, the project folder holding the file no longer decides its
    // place; only the name still comes from the project.
    if (PreservesSourcePaths(*FProject)) return SourceFolderOnMedium(OriginalPath) + TargetName();
    return IncludeTrailingPathDelimiter(FParent->MediaPath()) + TargetName();
}

// Counts within the entry's own kind, so a file and a folder can both have index 0. An entry its
// parent does not hold gives -1, which MoveFile and RemoveReplacedEntry test for; the root gives
// 0.
std::int32_t TManagerBaseEntry::Index() const {
    if (!FParent) return 0;
    const auto position = [this](const auto& list) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == this) return static_cast<std::int32_t>(i);
        return -1;
    };
    return FIsFolder ? position(FParent->FDirList) : position(FParent->FFileList);
}

namespace {

// The result describes the other side: FCR_Newer means that "there" is newer than "here".
TFileCompareResult CompareTimesAndSizes(TDateTime createdHere, TDateTime modifiedHere,
                                        std::int64_t sizeHere, TDateTime createdThere,
                                        TDateTime modifiedThere, std::int64_t sizeThere) {
    // Either time is enough, and this test comes first: created 10 here and 12 there gives
    // FCR_Newer, even if the file was modified at 20 here and 15 there. Sizes decide only when
    // both times are equal.
    if (createdHere < createdThere || modifiedHere < modifiedThere) return FCR_Newer;
    if (createdHere > createdThere || modifiedHere > modifiedThere) return FCR_Older;
    if (sizeHere < sizeThere) return FCR_Bigger;
    if (sizeHere > sizeThere) return FCR_Smaller;
    return FCR_Same;
}

} // namespace

// Between two entries the original and the target names must both match exactly, case included.
TFileCompareResult TManagerBaseEntry::CompareWith(const TManagerBaseEntry& candidate) const {
    if (JolietName != candidate.JolietName || TargetName() != candidate.TargetName())
        return FCR_NameDiffer;
    return CompareTimesAndSizes(CreationTime, ModificationTime, Size, candidate.CreationTime,
                                candidate.ModificationTime, candidate.Size);
}

// Against a listing case is ignored and only the original name counts, since a file on disk knows
// nothing of a target name. Folder sizes are passed as 0 so that they cannot make a difference.
TFileCompareResult TManagerBaseEntry::CompareWith(const TFindData& candidate) const {
    if (Utf8UpperCase(JolietName) != Utf8UpperCase(candidate.FileName)) return FCR_NameDiffer;
    return CompareTimesAndSizes(
        CreationTime, ModificationTime, FIsFolder ? 0 : Size, UtcToLocal(candidate.CreationTime),
        UtcToLocal(candidate.LastWriteTime), FIsFolder ? 0 : candidate.Size);
}

// Turns the entry's local time back into the UTC a listing carries. The name given is the original
// one, not the target name.
void TManagerBaseEntry::FillShellData(TFindData& data) const {
    data = TFindData();
    data.CreationTime = data.LastAccessTime = LocalToUtc(CreationTime);
    data.FileName = JolietName;
    if (FIsFolder) {
        data.Attributes = kFileAttributeDirectory | kArchiveAttribute;
    } else {
        data.Attributes = kNormalAttribute | kArchiveAttribute;
        data.Size = Size;
    }
}

// ---- file entry ----

TManagerFileEntry::TManagerFileEntry(TManagerFolderEntry& parent, TBaseEntryStates state,
                                     const TFindData* listing, const std::string& originalPath)
    : TManagerBaseEntry(&parent, parent.Project(), false) {
    OriginalPath = originalPath;
    State = state;
    TakeListing(listing, originalPath);
}

// Asks by file name alone and replaces both cached values, even when there is no answer. The icon
// index then stays at -1 unless the source set it, and the next getter asks again.
bool TManagerFileEntry::UpdateShellInfo() {
    std::string typeName;
    std::int32_t icon = -1;
    const bool answered =
        FileTypeInfoSource().Describe(ExtractFileName(OriginalPath), typeName, icon);
    FFileDescription = FirstCharacters(typeName, kMaxFileDescriptionChars);
    FShellIconIndex = icon;
    return answered;
}

// A negative icon index stands for "not known yet" for both getters, so one successful call serves
// the description and the icon.
const std::string& TManagerFileEntry::FileDescription() {
    if (FShellIconIndex < 0) UpdateShellInfo();
    return FFileDescription;
}

std::int32_t TManagerFileEntry::ShellIconIndex() {
    if (FShellIconIndex < 0) UpdateShellInfo();
    return FShellIconIndex;
}

// Kilobits per second times seconds times 125, as 1000 bits are 125 bytes: 128 kbps for 180
// seconds gives 2,880,000 bytes.
std::int64_t TManagerFileEntry::MP3ConvertedSize() const {
    return std::llround(static_cast<double>(Project().MP3TargetBitrateKps()) * Duration * 125.0);
}

// A non-empty discName replaces the target name in the line. The source is the original file,
// except for the job of an MP3 project, which reads the converted file.
std::string TManagerFileEntry::GetListLine(bool forWrite, const std::string& discName) const {
    TListLine line;
    const std::string mediaPath = MediaPath();
    // Cut from the file's own MediaPath rather than taken from the parent, so that a preserved
    // source path reaches the line.
    line.Folder = ExtractFilePath(mediaPath);
    const std::string target = discName.empty() ? TargetName() : discName;
    // The name the engine would take from the source when the line names none.
    std::string sourceName = JolietName;
    // The file is converted already, so its actual name is the one to compare with the target
    // below.
    if (forWrite && Project().ProjectMode() == PM_MP3 && !ConvertedFile.empty()) {
        line.Source = ConvertedFile;
        sourceName = ExtractFileName(ConvertedFile);
    } else if (forWrite && Project().ProjectMode() == PM_MP3) {
        // The converted file, where the conversion writes it.
        line.Source = JoinPath(Project().Settings().MP3TemporaryFolder(),
                               ImagePathToHost(line.Folder + target).string());
    } else {
        line.Source = OriginalPath;
    }
    // A name is written only if it differs from the source's, case included: "a.flac" with target
    // "a.flac" needs none, while "a.flac" with target "a.mp3" does.
    if (target != sourceName) line.Name = target;
    line.StreamIndex = AudioStreamIndex;
    return BuildListLine(line);
}

// ---- folder entry: content and sums ----

TManagerFolderEntry::TManagerFolderEntry(TPelvorProject& project)
    : TManagerBaseEntry(nullptr, project, true) {}

TManagerFolderEntry::TManagerFolderEntry(TManagerFolderEntry& parent, TBaseEntryStates state,
                                         const TFindData* listing, const std::string& originalPath)
    : TManagerBaseEntry(&parent, parent.Project(), true) {
    OriginalPath = originalPath;
    State = state;
    // Without a listing the text given is the folder's name as a whole; TakeListing would keep
    // only its last part and set both times to now.
    if (listing)
        TakeListing(listing, originalPath);
    else
        JolietName = originalPath;
}

// Defined where sibling_name_index.h is included, because destroying the FNameIndex pointer needs
// the complete type.
TManagerFolderEntry::~TManagerFolderEntry() = default;

// The list owns the file through a pointer of its own, so the returned reference survives later
// additions and ends when the file is removed.
TManagerFileEntry& TManagerFolderEntry::NewFile(TBaseEntryStates state, const TFindData* listing,
                                                const std::string& originalPath) {
    FFileList.push_back(std::unique_ptr<TManagerFileEntry>(
        new TManagerFileEntry(*this, state, listing, originalPath)));
    // The stamp lets RemoveImported undo a run and lets RemoveReplacedEntry tell new entries from
    // those that were there before.
    FFileList.back()->FImportRun = Project().ImportRun();
    NameIndexAdd(*FFileList.back());
    return *FFileList.back();
}

// Adds a file whose name was chosen beforehand, so that it enters the index once under its final
// name. The caller passes the key it already has for `shown`, which saves computing it again.
TManagerFileEntry& TManagerFolderEntry::NewSettledFile(const TFindData* listing,
                                                       const std::string& originalPath,
                                                       double duration, const std::string& shown,
                                                       std::u32string shownKey) {
    auto file =
        std::unique_ptr<TManagerFileEntry>(new TManagerFileEntry(*this, 0, listing, originalPath));
    file->FImportRun = Project().ImportRun();
    // Must come before the name: in an MP3 project the shown extension depends on the duration.
    // With duration 0, "b.mp3" from a ".flac" source would be stored as "b.mp3.flac" instead of
    // "b.flac".
    file->Duration = duration;
    file->FTargetName = file->NameWithSourceExtension(shown);
    FFileList.push_back(std::move(file));
    TManagerFileEntry& added = *FFileList.back();
    // The key given is the name the file is shown under, unless keeping its source's extension
    // made another of it.
    if (TSiblingNameIndex* index = ServingIndex(FNameIndex, Project())) {
        if (const std::string target = added.TargetName(); target != shown)
            shownKey = EntryNameKey(target);
        index->Add(added, std::move(shownKey));
    }
    return added;
}

TManagerFolderEntry& TManagerFolderEntry::NewFolder(TBaseEntryStates state,
                                                    const TFindData* listing,
                                                    const std::string& originalPath) {
    FDirList.push_back(std::unique_ptr<TManagerFolderEntry>(
        new TManagerFolderEntry(*this, state, listing, originalPath)));
    FDirList.back()->FImportRun = Project().ImportRun();
    NameIndexAdd(*FDirList.back());
    return *FDirList.back();
}

std::int32_t TManagerFolderEntry::FileCount(bool recurse) const {
    auto count = static_cast<std::int32_t>(FFileList.size());
    if (recurse)
        for (const auto& folder : FDirList)
            count += folder->FileCount(true);
    return count;
}

// The folder itself is not counted, so a folder without subfolders gives 0.
std::int32_t TManagerFolderEntry::FolderCount(bool recurse) const {
    auto count = static_cast<std::int32_t>(FDirList.size());
    if (recurse)
        for (const auto& folder : FDirList)
            count += folder->FolderCount(true);
    return count;
}

// Appends to the list without clearing it and returns only the number added. A file is left out if
// it has any bit of the filter, and 0 leaves out none. The pointers stay owned by their folders.
std::int32_t TManagerFolderEntry::GetAllFiles(std::vector<TManagerFileEntry*>& list, bool recurse,
                                              TBaseEntryStates excludeFilter) const {
    std::int32_t count = 0;
    for (const auto& file : FFileList)
        if ((file->State & excludeFilter) == 0) {
            list.push_back(file.get());
            ++count;
        }
    if (recurse)
        for (const auto& folder : FDirList)
            count += folder->GetAllFiles(list, true, excludeFilter);
    return count;
}

// Folders alone do not fill a folder: one that holds only subfolders, or only files with one of
// these flags, counts as empty.
bool TManagerFolderEntry::Empty() const {
    std::vector<TManagerFileEntry*> files;
    return GetAllFiles(files, true, BS_ReadOnly | Bs_FromPreviousSessions | Bs_Plugins) == 0;
}

// Here "imported" means files from earlier sessions, told by their State, and has nothing to do
// with FImportRun.
std::int64_t TManagerFolderEntry::TotalSize(bool onlyImported) const {
    std::int64_t total = 0;
    for (const auto& file : FFileList)
        if (!onlyImported || (file->State & Bs_FromPreviousSessions)) total += file->Size;
    for (const auto& folder : FDirList)
        total += folder->TotalSize(onlyImported);
    return total;
}

double TManagerFolderEntry::AudioDuration() const {
    double total = 0;
    for (const auto& file : FFileList)
        total += file->Duration;
    for (const auto& folder : FDirList)
        total += folder->AudioDuration();
    return total;
}

// Each file is rounded to whole bytes before adding, so the total equals the sum of the sizes
// shown for the single files.
std::int64_t TManagerFolderEntry::MP3ConvertedSize() const {
    std::int64_t total = 0;
    for (const auto& file : FFileList)
        total += file->MP3ConvertedSize();
    for (const auto& folder : FDirList)
        total += folder->MP3ConvertedSize();
    return total;
}

// One set of disc paths serves the whole tree, because preserved source paths can bring files of
// different project folders into one folder on the medium.
void TManagerFolderEntry::BuildFileList(std::vector<TManagerListLine>& list, bool forWrite) const {
    std::set<std::u32string> discPaths;
    AppendFileList(list, forWrite, discPaths);
}

void TManagerFolderEntry::AppendFileList(std::vector<TManagerListLine>& list, bool forWrite,
                                         std::set<std::u32string>& discPaths) const {
    // Remembered to see at the end whether this folder or anything below it has added a line.
    const std::size_t before = list.size();
    // Only the MP3 conversion gives files of different sources one name.
    const bool settled = forWrite && Project().ProjectMode() == PM_MP3;
    // A job leaves out the files the burn goes without, which the project holds till then.
    const auto& leftOut = Project().BurnedWithout();
    // Any State flag keeps a file off the list; files left out of the burn are missing only from a
    // job's list.
    for (const auto& file : FFileList)
        if (file->State == 0 && !(forWrite && leftOut.count(file.get())))
            list.push_back(
                {file->GetListLine(forWrite, settled ? DistinctDiscName(*file, discPaths) : ""),
                 file.get()});
    for (const auto& folder : FDirList)
        folder->AppendFileList(list, forWrite, discPaths);
    // Folders of an image, of earlier sessions or of the plug-in are not the user's to write;
    // a skeleton folder (read-only) is.
    constexpr TBaseEntryStates kNotWritten = Bs_FromISOImage | Bs_FromPreviousSessions | Bs_Plugins;
    // If "\Music\" holds nothing but an empty "Rock", the line for "Rock" already creates both,
    // and "\Music\" gets none. The root has no parent and never needs a line.
    if (list.size() == before && FParent && (State & kNotWritten) == 0)
        list.push_back({FolderListLine(MediaPath()), nullptr});
}

// ---- folder entry: lookups and removal ----

TSiblingNameIndex* TManagerFolderEntry::NameIndex() const {
    // Generation 0 means that no index is in use, and callers then walk the lists. Otherwise the
    // first lookup builds the index from the present content, and a new generation builds it
    // again.
    const std::uint64_t generation = Project().NameIndexGeneration();
    if (generation == 0) return nullptr;
    if (!FNameIndex || FNameIndex->Generation() != generation) {
        FNameIndex = std::make_unique<TSiblingNameIndex>(generation);
        for (const auto& folder : FDirList)
            FNameIndex->Add(*folder);
        for (const auto& file : FFileList)
            FNameIndex->Add(*file);
    }
    return FNameIndex.get();
}

// Does nothing without a current index; one built later finds the entry in the lists.
void TManagerFolderEntry::NameIndexAdd(TManagerBaseEntry& entry) {
    if (TSiblingNameIndex* index = ServingIndex(FNameIndex, Project())) index->Add(entry);
}

// Callers do this while the entry still exists and before it leaves its list.
void TManagerFolderEntry::NameIndexRemove(const TManagerBaseEntry& entry) {
    if (TSiblingNameIndex* index = ServingIndex(FNameIndex, Project())) index->Remove(entry);
}

void TManagerFolderEntry::NameIndexRenamed(TManagerBaseEntry& entry) {
    TSiblingNameIndex* index = ServingIndex(FNameIndex, Project());
    // An index that cannot follow the rename is dropped, and the next lookup builds a new one.
    if (index && !index->Renamed(entry)) FNameIndex.reset();
}

TManagerFolderEntry* TManagerFolderEntry::SiblingFolder(const std::string& targetName) const {
    if (const TSiblingNameIndex* index = NameIndex())
        return static_cast<TManagerFolderEntry*>(index->Find(targetName, true));
    for (const auto& folder : FDirList)
        if (SameName(folder->TargetName(), targetName)) return folder.get();
    return nullptr;
}

TManagerFileEntry* TManagerFolderEntry::SiblingFile(const std::string& targetName) const {
    if (const TSiblingNameIndex* index = NameIndex())
        return static_cast<TManagerFileEntry*>(index->Find(targetName, false));
    // Reached only when there is no index, so the empty key is not used and the names are compared
    // instead.
    return SiblingFile(targetName, {});
}

// Key and name must belong together: with an index only the key is looked up, without one only the
// name is compared.
TManagerFileEntry* TManagerFolderEntry::SiblingFile(const std::string& targetName,
                                                    const std::u32string& key) const {
    if (const TSiblingNameIndex* index = NameIndex())
        return static_cast<TManagerFileEntry*>(index->FindKey(key, false));
    for (const auto& file : FFileList)
        if (SameName(file->TargetName(), targetName)) return file.get();
    return nullptr;
}

TManagerFileEntry* TManagerFolderEntry::FindFile(const std::string& name, bool byTargetName,
                                                 bool recurse) const {
    // For target names any folder part is dropped, while sources are compared as whole paths.
    const std::string wanted = byTargetName ? ExtractFileName(name) : name;
    for (const auto& file : FFileList)
        if (SameName(byTargetName ? file->TargetName() : file->OriginalPath, wanted))
            return file.get();
    if (recurse)
        for (const auto& folder : FDirList)
            if (TManagerFileEntry* found = folder->FindFile(name, byTargetName, true)) return found;
    return nullptr;
}

// All direct subfolders are tried before any of them is entered, so a match close by wins over a
// deeper one.
TManagerFolderEntry* TManagerFolderEntry::FindFolder(const std::string& name, bool byTargetName,
                                                     bool recurse) const {
    for (const auto& folder : FDirList)
        if (SameName(byTargetName ? folder->TargetName() : folder->OriginalPath, name))
            return folder.get();
    if (recurse)
        for (const auto& folder : FDirList)
            if (TManagerFolderEntry* found = folder->FindFolder(name, byTargetName, true))
                return found;
    return nullptr;
}

// The key is kept together with the path it was made from, so a changed OriginalPath is noticed
// here and needs no reset elsewhere. The call is const but may write this cache.
const std::u32string& TManagerFolderEntry::SourceKey() const {
    if (FSourceKeyOf != OriginalPath) {
        FSourceKey = EntryNameKey(OriginalPath);
        FSourceKeyOf = OriginalPath;
    }
    return FSourceKey;
}

// Destroys the entry with everything below it, so the caller's reference must not be used after
// true. False means that the entry is the root or not in this folder.
bool TManagerFolderEntry::RemoveEntry(TManagerBaseEntry& entry) {
    if (&entry == &Project().RootDir()) return false;
    NameIndexRemove(entry);
    const auto erase = [&entry](auto& list) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&entry](const auto& held) { return held.get() == &entry; });
        if (it == list.end()) return false;
        list.erase(it);
        return true;
    };
    return entry.IsFolder() ? erase(FDirList) : erase(FFileList);
}

// Climbs from the entry to the root; a folder contains itself, which Adopt relies on.
bool TManagerFolderEntry::Contains(const TManagerBaseEntry& entry) const {
    for (const TManagerBaseEntry* at = &entry; at; at = at->Parent())
        if (at == this) return true;
    return false;
}

// The index is the place after the move: in A, B, C, D moving A to 2 gives B, C, A, D. A file of
// another folder or an index outside the list changes nothing.
void TManagerFolderEntry::MoveFile(TManagerFileEntry& file, std::int32_t index) {
    const std::int32_t from = file.Index();
    if (file.Parent() != this || from < 0 || index < 0 || index >= FileCount(false)) return;
    std::unique_ptr<TManagerFileEntry> held = std::move(FFileList[from]);
    FFileList.erase(FFileList.begin() + from);
    FFileList.insert(FFileList.begin() + index, std::move(held));
    // The index keeps names in list order; it is made again in the new one.
    FNameIndex.reset();
}

namespace {

// Hands over ownership without destroying the entry, or gives null when the list does not hold it.
// The parent pointer is left for the caller to set.
template <typename Entry>
std::unique_ptr<Entry> TakeOut(std::vector<std::unique_ptr<Entry>>& list, const Entry& entry) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&entry](const auto& held) { return held.get() == &entry; });
    if (it == list.end()) return nullptr;
    std::unique_ptr<Entry> held = std::move(*it);
    list.erase(it);
    return held;
}

} // namespace

void TManagerFolderEntry::Adopt(TManagerBaseEntry& entry) {
    TManagerFolderEntry* from = entry.Parent();
    // The root cannot move, and a folder cannot go into itself or below itself, which would cut
    // the branch off from the root.
    if (!from || from == this ||
        (entry.IsFolder() && static_cast<TManagerFolderEntry&>(entry).Contains(*this)))
        return;
    // Taken out of the old folder's index while the entry still belongs there; it joins the new
    // one only after its parent and list have changed.
    from->NameIndexRemove(entry);
    if (entry.IsFolder()) {
        auto held = TakeOut(from->FDirList, static_cast<TManagerFolderEntry&>(entry));
        if (!held) return;
        held->FParent = this;
        FDirList.push_back(std::move(held));
    } else {
        auto held = TakeOut(from->FFileList, static_cast<TManagerFileEntry&>(entry));
        if (!held) return;
        held->FParent = this;
        FFileList.push_back(std::move(held));
    }
    NameIndexAdd(entry);
}

// While an import runs, an entry from before the run goes to the project with its folder and
// place, so that it can be put back. Without a run, or for an entry the same run made, it is
// simply destroyed.
void TManagerFolderEntry::RemoveReplacedEntry(TManagerBaseEntry& entry) {
    TPelvorProject& project = Project();
    // Read before the entry is taken out, since afterwards its place can no longer be found.
    const std::int32_t index = entry.Index();
    const std::uint64_t run = project.ImportRun();
    if (run == 0 || entry.FImportRun == run || index < 0) {
        RemoveEntry(entry);
        return;
    }
    NameIndexRemove(entry);
    std::unique_ptr<TManagerBaseEntry> held;
    if (entry.IsFolder())
        held = TakeOut(FDirList, static_cast<TManagerFolderEntry&>(entry));
    else
        held = TakeOut(FFileList, static_cast<TManagerFileEntry&>(entry));
    if (held) project.KeepReplacedEntry(std::move(held), *this, index);
}

// A removed folder takes its whole content along, so only the remaining folders are searched
// further. Run 0 must not be passed: it would match the entries made outside an import.
void TManagerFolderEntry::RemoveImported(std::uint64_t run) {
    const auto madeByRun = [run](const auto& held) { return held->FImportRun == run; };
    std::erase_if(FDirList, madeByRun);
    std::erase_if(FFileList, madeByRun);
    FNameIndex.reset();
    for (const auto& folder : FDirList)
        folder->RemoveImported(run);
}

// The entry must not be null and should return to the folder it was taken from, as its parent
// pointer is not set here.
void TManagerFolderEntry::PutBack(std::unique_ptr<TManagerBaseEntry> entry, std::int32_t index) {
    TManagerBaseEntry& back = *entry;
    const auto insert = [index](auto& list, auto* held) {
        // The list may have shrunk meanwhile: index 7 in a list of three puts the entry last, and
        // a negative index puts it first.
        const auto at =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), list.size());
        list.emplace(list.begin() + static_cast<std::ptrdiff_t>(at), held);
    };
    if (back.IsFolder())
        insert(FDirList, static_cast<TManagerFolderEntry*>(entry.release()));
    else
        insert(FFileList, static_cast<TManagerFileEntry*>(entry.release()));
    NameIndexAdd(back);
}

// The index goes first because it refers to the entries destroyed next. This also empties the
// root, which RemoveEntry refuses to remove.
void TManagerFolderEntry::ClearContent() {
    FNameIndex.reset();
    FDirList.clear();
    FFileList.clear();
    Size = 0;
}

} // namespace pelvor
