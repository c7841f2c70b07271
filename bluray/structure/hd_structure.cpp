/*
 * Finds a Blu-ray or AVCHD structure in a folder or an ISO image and reads its index, movie
 * object, playlists and clip information into memory. CreateSpecializedStructureHD picks TBDMV or
 * TAVCHD; their Load has the base class build the file tree and look up the folders, then reads
 * index and movie object, then the playlists, and last may check the clips. Folder and file
 * entries point into the tree, so they are valid only until ReleaseImageTree drops it.
 * PostHDMessage reports progress and gives an abort request the chance to arrive, so the loops
 * test the abort flag after their steps.
 */
#include "bluray/structure/hd_structure.h"

#include <algorithm>
#include <filesystem>

#include "bluray/database/hd_paths.h"
#include "bluray/structure/hd_structure_root.h"
#include "foundation/file_search.h"
#include "foundation/host_file_lookup.h"
#include "foundation/localise_string.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "storage/zel_file_stream.h"

namespace pelvor {
namespace {

std::string Upper(std::string_view text) {
    return Utf8UpperCase(text);
}

bool ContainsIgnoringCase(const std::vector<std::string>& list, const std::string& value) {
    const std::string wanted = Upper(value);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& item) { return Upper(item) == wanted; });
}

std::string LongName(const TFileEntry& entry) {
    return Utf16ToUtf8(entry.JolietName());
}

// The entry's path as the user knows it: the file on disk, or the path inside the image.
std::string FullPath(const TFileEntry& entry) {
    if (!entry.OriginalFilePath().empty()) return entry.OriginalFilePath();
    return entry.ParentDir().GetAccessPath() + "\\" + LongName(entry);
}

TFileEntry* FindIn(const TDirEntry* folder, const std::string& fileName) {
    return folder ? folder->FindAnyFileEntry(Utf8ToUtf16(fileName), true) : nullptr;
}

// The "\" path of a folder from the tree's root, with a trailing "\"; empty for the root.
std::string FolderPathInTree(const TDirEntry& folder) {
    std::string path;
    // The walk goes upwards and puts each name in front, so a BDMV folder inside AVCHD inside
    // PRIVATE yields "PRIVATE\AVCHD\BDMV\". The root adds nothing, and the result can stand
    // directly before the name of a subfolder.
    for (const TDirEntry* at = &folder; at && !at->Root() && at->ParentDir(); at = at->ParentDir())
        path = Utf16ToUtf8(at->JolietName()) + "\\" + path;
    return path;
}

// The folder holding the BDMV folder: what stands up to the first "BDMV" of `path`.
std::string BeforeFirstBdmv(const std::string& path) {
    // For "PRIVATE\AVCHD\BDMV\" this gives "PRIVATE\AVCHD\"; for "BDMV\" it gives an empty string,
    // so a name appended to it is looked up from the root.
    const std::size_t at = Upper(path).find("BDMV");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

// Removes a failing play item and the marks that point at it; the marks of the later items
// follow them down by one.
void RemovePlayItem(THdPlayList& playlist, std::size_t index) {
    auto& items = playlist.blkPlayList.PlayItems;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    auto& marks = playlist.blkPlayListMarks.Items;
    // With items 0 to 3 and index 1 removed, the marks on 1 go and those on 2 and 3 become 1 and
    // 2. Deleting has to come before renumbering, or marks moved down to the index would be
    // deleted too.
    std::erase_if(marks, [&](const TPlayListMark& mark) { return mark.RefToPlayItemId == index; });
    for (TPlayListMark& mark : marks)
        if (mark.RefToPlayItemId > index) --mark.RefToPlayItemId;
}

} // namespace

THdStructure::THdStructure(std::string source, IHdProgressSink* sink)
    : src(std::move(source)), Sink(sink) {}

THdStructure::~THdStructure() = default;

// Returns nullptr when no usable structure is found. Only the class is chosen here; the contents
// are read by Load.
std::unique_ptr<THdStructure> THdStructure::CreateSpecializedStructureHD(const std::string& str,
                                                                         IHdProgressSink* sink) {
    std::string path = str;
    ESourceFileFormat fmt = ESourceFileFormat::sffUK;
    FindHdStructureRoot(path, fmt, true);
    std::unique_ptr<THdStructure> structure;
    if (fmt == ESourceFileFormat::sffNormal) {
        // The extension counts with its dot: ".bdm" has 4 characters and gives TAVCHD, ".bdmv" has
        // 5 and gives TBDMV.
        if (FileExtPart(path).size() == 4)
            structure = std::make_unique<TAVCHD>(path, sink);
        else
            structure = std::make_unique<TBDMV>(path, sink);
    } else if (fmt == ESourceFileFormat::sffISO) {
        // The kind of structure shows only in the image's contents, so a temporary tree is read to
        // look for the index. It is gone on return; the structure later reads the image into a
        // tree of its own.
        TImageTree probe;
        if (!probe.ReadIso(path)) return nullptr;
        if (probe.FindAnyFileEntry(u"index.bdm"))
            structure = std::make_unique<TAVCHD>(path, sink);
        else if (probe.FindAnyFileEntry(u"index.bdmv"))
            structure = std::make_unique<TBDMV>(path, sink);
        else
            return nullptr;
    } else {
        return nullptr;
    }
    structure->SourceFileFormat = fmt;
    return structure;
}

// The base step ignores both parameters. A tree kept from an earlier call is used again as it is;
// BuildImageTree has to be called to scan the source anew.
std::uint16_t THdStructure::Load(std::uint8_t, std::uint8_t) {
    MissingFilesList.clear();
    return FImageTree ? 0 : BuildImageTree();
}

// Copies the loaded data and settings, but not the file tree or the folder entries that point into
// it. Both structures then hold the same sink pointer, so the sink must outlive them both.
void THdStructure::AssignTo(THdStructure& destination) const {
    IndexBDMV.AssignTo(destination.IndexBDMV);
    MovieObject.AssignTo(destination.MovieObject);
    PlayLists.AssignTo(destination.PlayLists);
    ClipInf.AssignTo(destination.ClipInf);
    HdInfo.AssignTo(destination.HdInfo);
    destination.src = src;
    destination.Dst = Dst;
    destination.InExtSize = InExtSize;
    destination.OutExtSize = OutExtSize;
    destination.tDFilesArray = tDFilesArray;
    destination.IsFreeImageTreeOnLoadEnd = IsFreeImageTreeOnLoadEnd;
    destination.IsFreeStructureOnDemuxerClose = IsFreeStructureOnDemuxerClose;
    destination.FIs3D = FIs3D;
    destination.IsProtected = IsProtected;
    destination.Sink = Sink;
    destination.SourceFileFormat = SourceFileFormat;
}

void THdStructure::ClearFolderEntries() {
    FDePlaylist = FDeClipInf = FDeStream = FDeSsif = FDeMetaData = nullptr;
}

std::uint16_t THdStructure::BuildImageTree(const std::string& source) {
    if (!source.empty()) src = source;
    ClearFolderEntries();
    FImageTree = std::make_unique<TImageTree>();
    RootDir.clear();
    // Sets SourceFileFormat and may rewrite src: for a folder source, src is then the path of the
    // index file, which the extension test and the folder path below rely on.
    FindHdStructureRoot(src, SourceFileFormat, true);
    switch (SourceFileFormat) {
    case ESourceFileFormat::sffNormal: {
        InExtSize = Upper(FileExtPart(src)) == ".BDM" ? EHdOutputType::otLegacy83
                                                      : EHdOutputType::otBDMVCompliant;
        // The tree starts in the folder of the index file. RootDir therefore stays empty, and
        // "PLAYLIST" is found directly below the root.
        FImageTree->SourceRoot = FilePathPart(src, false);
        FImageTree->ScanSingle();
        std::error_code error;
        IsProtected = std::filesystem::is_directory(
            FindHostPathIgnoringCase(BeforeFirstBdmv(src) + "AACS"), error);
        break;
    }
    case ESourceFileFormat::sffISO: {
        FImageTree->ReadIso(src);
        // The 8.3 name is tried first. InExtSize is set together with the search, because the file
        // names looked for later are built from it.
        const TFileEntry* index = FImageTree->FindAnyFileEntry(u"index.bdm");
        InExtSize = EHdOutputType::otLegacy83;
        if (!index) {
            index = FImageTree->FindAnyFileEntry(u"index.bdmv");
            InExtSize = EHdOutputType::otBDMVCompliant;
        }
        if (!index) return kHdNoStructure;
        // Inside an image the structure may lie below the root. RootDir, for example "BDMV\", is
        // put in front of the folder names looked up below.
        RootDir = FolderPathInTree(index->ParentDir());
        IsProtected = FImageTree->FindMediaPath(Utf8ToUtf16(BeforeFirstBdmv(RootDir) + "AACS"));
        break;
    }
    case ESourceFileFormat::sffSingleFile:
        break;
    default:
        return kHdNoStructure;
    }
    // Needs the new tree and RootDir, and has to run before the folder lookup, since FIs3D decides
    // whether STREAM\SSIF is required.
    Set3DState(std::string());
    auto folder = [&](const char* name) {
        return FImageTree->FindMediaPath(Utf8ToUtf16(RootDir + name));
    };
    FDePlaylist = folder("PLAYLIST");
    FDeClipInf = folder("CLIPINF");
    FDeStream = folder("STREAM");
    if (FIs3D == E3dState::tdYes) FDeSsif = folder("STREAM\\SSIF");
    FDeMetaData = folder("META\\DL");
    // META\DL may be missing, as it is only read for library metadata. The other folders are
    // required, SSIF only for a 3D source.
    if (!FDePlaylist || !FDeClipInf || !FDeStream || (FIs3D == E3dState::tdYes && !FDeSsif))
        return kHdNoStructure;
    if (IsProtected) return kHdProtected;
    OutExtSize = InExtSize;
    return 0;
}

// Collects the SSIF file names, without extension, for IsIn3DList; one such file is enough for the
// source to count as 3D. When a tree exists, the names come from it and `source` is not looked at.
// Without one, the SSIF folder is derived from the path of a single playlist or clip information
// file.
void THdStructure::Set3DState(const std::string& source) {
    std::vector<std::string> found;
    if (FImageTree) {
        if (TDirEntry* ssif = FImageTree->FindMediaPath(Utf8ToUtf16(RootDir + "STREAM\\SSIF")))
            for (std::int32_t i = 0; i < ssif->FileCount(); ++i)
                found.push_back(FileNameNoExt(LongName(ssif->GetFileList(i))));
    } else {
        std::error_code error;
        if (source.empty() || !std::filesystem::is_regular_file(source, error)) {
            FIs3D = E3dState::tdUK;
            return;
        }
        const std::string extension = Upper(FileExtPart(source));
        const char* memberFolder = (extension == ".MPLS" || extension == ".MPL")   ? "/PLAYLIST"
                                   : (extension == ".CLPI" || extension == ".CLP") ? "/CLIPINF"
                                                                                   : nullptr;
        const std::string folder = FilePathPart(source, false);
        // "/disc/BDMV/PLAYLIST" without its last 9 characters, plus "/STREAM/SSIF", gives
        // "/disc/BDMV/STREAM/SSIF". For a file lying in another folder no SSIF folder can be
        // derived, so it counts as not 3D.
        if (memberFolder && Upper(folder).ends_with(memberFolder)) {
            const std::string ssif = FindHostPathIgnoringCase(
                folder.substr(0, folder.size() - std::string_view(memberFolder).size()) +
                "/STREAM/SSIF");
            int visits = 0;
            if (!ssif.empty())
                FindFilesRecursive(found, ssif, "*.SSIF", visits, "", FolderFilterMode::Contains,
                                   false, 0);
            for (std::string& name : found)
                name = FileNameNoExt(name);
        }
    }
    tDFilesArray.insert(tDFilesArray.end(), found.begin(), found.end());
    FIs3D = found.empty() ? E3dState::tdNo : E3dState::tdYes;
}

bool THdStructure::IsIn3DList(const std::string& clipName) const {
    return ContainsIgnoringCase(tDFilesArray, clipName);
}

// The caller owns the stream. nullptr stands for a file that cannot be opened as well as for a
// source format that has no readable entries, so the result has to be tested before use.
std::unique_ptr<TStream> THdStructure::GetStream(const TFileEntry& entry) const {
    switch (SourceFileFormat) {
    case ESourceFileFormat::sffNormal: {
        auto file = TZelFileStream::Create_to_read(entry.OriginalFilePath());
        if (!file || !file->Opened()) return nullptr;
        return file;
    }
    case ESourceFileFormat::sffISO:
        return entry.GetMediaReadStream(nullptr);
    default:
        return nullptr;
    }
}

void THdStructure::PostHDMessage(std::uint8_t kind, std::uint32_t message, std::int64_t total,
                                 std::uint32_t done, std::uint32_t flag, const std::string& text,
                                 TZelQueryPerformanceCounter* stopwatch) {
    // Without a sink there is no progress and no handling of pending events either, so an abort
    // request cannot arrive through this call.
    if (!Sink) return;
    long double elapsed = 0;
    if (stopwatch) {
        stopwatch->Stop();
        elapsed = stopwatch->GetChronoResult(10);
        stopwatch->Start();
    }
    Sink->Post(THdProgressRecord{kind, message, flag, done, total, elapsed, text});
    Sink->ProcessPendingEvents();
}

std::uint16_t THdStructure::LoadPlaylist(const TFileEntry* entry, std::uint32_t number,
                                         std::uint32_t count) {
    if (!entry) {
        PostHDMessage(1, kHdMessageLoad, 0, 0, 0,
                      PlayLists.Count() ? PlayLists.Last().PlaylistPath : std::string());
        return kHdPlaylistMissing;
    }
    // The playlist joins the collection before it is read and stays there when reading fails; the
    // returned code and the posted path tell of the failure.
    THdPlayList& playlist = PlayLists.add();
    playlist.Is3D = FIs3D;
    playlist.PlaylistPath = FullPath(*entry);
    playlist.PlaylistFileName = FileNameNoExt(LongName(*entry));
    std::uint16_t code = kPlayListMissing;
    if (std::unique_ptr<TStream> stream = GetStream(*entry)) code = playlist.Load(*stream);
    if (code == kPlayListForeignExtension) code = 0;
    // FIs3D speaks for the whole source, while a playlist is 3D only if at least one of its clips
    // has an SSIF file. On a 3D disc, a playlist without such clips goes back to tdNo here.
    if (playlist.Is3D == E3dState::tdYes) {
        bool any = false;
        for (TPlayItem& item : playlist.blkPlayList.PlayItems)
            if (IsIn3DList(item.ClipinformationFileName)) any = item.Is3D = true;
        playlist.Is3D = any ? E3dState::tdYes : E3dState::tdNo;
    }
    if (code != 0)
        PostHDMessage(1, kHdMessageLoad, 0, 0, 0, playlist.PlaylistPath);
    else
        PostHDMessage(1, kHdMessageLoad, count, number, 1, {});
    return code;
}

TFileEntry* THdStructure::FindInTree(const std::string& fileName) const {
    return FImageTree ? FImageTree->FindAnyFileEntry(Utf8ToUtf16(fileName)) : nullptr;
}

// Loads the clip information of one clip into ClipInf, once per name: `names` carries the clips
// already handled through a whole CheckClipInfs run. `entry` comes back as the SSIF file for a 3D
// item and as the stream file otherwise. It can be nullptr even when the result is 0, so the
// caller has to test it.
std::uint16_t THdStructure::LoadCheckClipInf(std::vector<std::string>& names,
                                             const std::string& name, bool is3D,
                                             const TFileEntry*& entry) {
    const rExtension ext = GetExtension(InExtSize);
    const std::string streamName = name + "." + ext.Stream;
    const std::string ssifName = name + "." + ext.Ssif;
    if (ContainsIgnoringCase(names, name)) {
        entry = FindInTree(is3D ? ssifName : streamName);
        return 0;
    }
    // Noted before the files are looked for, so a clip with missing files is reported once,
    // however many items use it.
    names.push_back(name);
    const TFileEntry* clipInf = FindInTree(name + "." + ext.ClipInf);
    const TFileEntry* stream = FindInTree(streamName);
    entry = is3D ? FindInTree(ssifName) : stream;
    if (!clipInf || !stream || !entry) {
        AddMissingClipFiles(name, is3D, clipInf, entry, stream);
        PostHDMessage(6, kHdMessageLoad, 0, 0, 0, name);
        return kHdClipFilesMissing;
    }
    THdClipInformationFile& clip = ClipInf.add();
    clip.ClipInfFileName = name;
    clip.SourceM2TSLocation = FullPath(*entry);
    // Saving copies the stream from here.
    clip.OriginalStructurePath = src;
    std::uint16_t code = kClipInfMissing;
    if (std::unique_ptr<TStream> bytes = GetStream(*clipInf)) code = clip.Load(*bytes, true);
    // A file that is no clip information at all is not kept.
    if (code == kClipInfNotClipInf) ClipInf.Remove(clip);
    return code;
}

// Unlike CheckClips, this pass leaves failing items in their playlists and goes on with the next;
// one failure makes the whole result kHdClipFilesMissing. Play items come before sub play items
// and share `names` with them, so a clip used by both is loaded once.
std::uint16_t THdStructure::CheckClipInfs() {
    std::vector<std::string> names;
    std::uint16_t result = 0;
    auto check = [&](TPlayItemBase& item, bool is3D, std::string* clipInfPath) {
        const TFileEntry* entry = nullptr;
        const std::uint16_t code =
            LoadCheckClipInf(names, item.ClipinformationFileName, is3D, entry);
        if (code != 0 && code != kClipInfForeignExtension) {
            result = kHdClipFilesMissing;
            return;
        }
        if (!entry) return;
        item.FileSize = entry->Size();
        item.OriginalStructurePath = src;
        if (clipInfPath) *clipInfPath = StreamPathToClipInfPath(FullPath(*entry));
    };
    for (std::size_t p = 0; p < PlayLists.Count(); ++p)
        for (TPlayItem& item : PlayLists.GetItem(p).blkPlayList.PlayItems) {
            check(item, item.Is3D, &item.SourceClipInfPath);
            if (FisAborted) return kHdLoadAborted;
        }
    for (std::size_t p = 0; p < PlayLists.Count(); ++p)
        for (TSubPath& path : PlayLists.GetItem(p).blkPlayList.SubPaths)
            for (TSubPlayItem& item : path.SubPlayItems) {
                check(item, false, nullptr);
                if (FisAborted) return kHdLoadAborted;
            }
    return result;
}

// Checks one clip for CheckClips without keeping its clip information. When the result is true,
// `entry` is not nullptr: the caller reads the size from it without a test.
bool THdStructure::CheckClipFiles(std::vector<std::string>& names, const TPlayItemBase& item,
                                  bool is3D, std::int64_t total, std::uint32_t done,
                                  const TFileEntry*& entry) {
    const rExtension ext = GetExtension(InExtSize);
    const std::string& name = item.ClipinformationFileName;
    if (ContainsIgnoringCase(names, name)) {
        // A clip met before is not opened or reported again, but its entry is still looked up,
        // since each item needs the file size.
        entry = FindIn(FDeStream, name + "." + (is3D ? ext.Ssif : ext.Stream));
        return entry != nullptr;
    }
    names.push_back(name);
    const TFileEntry* clipInf = FindIn(FDeClipInf, name + "." + ext.ClipInf);
    const TFileEntry* stream = FindIn(FDeStream, name + "." + ext.Stream);
    const TFileEntry* ssif = is3D ? FindIn(FDeStream, name + "." + ext.Ssif) : nullptr;
    entry = is3D ? ssif : stream;
    if (clipInf && stream && entry) {
        std::unique_ptr<TStream> bytes = GetStream(*clipInf);
        const bool valid = bytes && IsClipInfStream(*bytes);
        PostHDMessage(9, kHdMessageLoad, total, done, 1, {});
        return valid;
    }
    for (const std::string& path : AddMissingClipFiles(name, is3D, clipInf, ssif, stream))
        PostHDMessage(9, kHdMessageLoad, total, done, 0, path);
    return false;
}

// Returns the paths for the caller's messages, including those already in MissingFilesList, which
// takes each path only once. `ssif` is looked at only for a 3D clip.
std::vector<std::string> THdStructure::AddMissingClipFiles(const std::string& name, bool is3D,
                                                           const TFileEntry* clipInf,
                                                           const TFileEntry* ssif,
                                                           const TFileEntry* stream) {
    const rExtension ext = GetExtension(InExtSize);
    std::vector<std::string> missing;
    if (!clipInf) missing.push_back(ClipInfPathInSource(src, name, ext.ClipInf));
    if (is3D && !ssif) missing.push_back(SsifPathInSource(src, name, ext.Ssif));
    if (!stream) missing.push_back(StreamPathInSource(src, name, ext.Stream));
    for (const std::string& path : missing)
        AddMissingFile(path);
    return missing;
}

std::uint16_t THdStructure::CheckClips() {
    std::vector<std::string> names;
    std::uint16_t result = 0;
    std::uint32_t done = 0;
    const std::int64_t total = GetPlayItemsCount();
    for (std::size_t p = 0; p < PlayLists.Count(); ++p) {
        THdPlayList& playlist = PlayLists.GetItem(p);
        auto& items = playlist.blkPlayList.PlayItems;
        // `i` moves on only past an item that is kept. If B fails in the list A, B, C, then C
        // slides to position 1 and is checked next; `done` counts the checks and grows either way.
        for (std::size_t i = 0; i < items.size();) {
            const TFileEntry* entry = nullptr;
            if (CheckClipFiles(names, items[i], items[i].Is3D, total, done, entry)) {
                items[i].FileSize = entry->Size();
                items[i].OriginalStructurePath = src;
                items[i].SourceClipInfPath = StreamPathToClipInfPath(FullPath(*entry));
                ++i;
            } else {
                result = kHdClipFilesMissing;
                RemovePlayItem(playlist, i);
            }
            ++done;
            if (FisAborted) return kHdLoadAborted;
        }
    }
    for (std::size_t p = 0; p < PlayLists.Count(); ++p)
        for (TSubPath& path : PlayLists.GetItem(p).blkPlayList.SubPaths) {
            auto& items = path.SubPlayItems;
            for (std::size_t i = 0; i < items.size();) {
                const TFileEntry* entry = nullptr;
                if (CheckClipFiles(names, items[i], false, total, done, entry)) {
                    items[i].FileSize = entry->Size();
                    items[i].OriginalStructurePath = src;
                    ++i;
                } else {
                    result = kHdClipFilesMissing;
                    // Marks refer to play items, so a sub play item can be erased without
                    // renumbering them.
                    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                }
                ++done;
                if (FisAborted) return kHdLoadAborted;
            }
        }
    return result;
}

std::int32_t THdStructure::GetPlayItemsCount() {
    // -1 means not counted yet. The number is kept after the first call, so items removed later do
    // not change it. A playlist with 3 play items and 1 sub path adds 4.
    if (FPlayItemsCount == -1) {
        FPlayItemsCount = 0;
        for (std::size_t p = 0; p < PlayLists.Count(); ++p) {
            const TblkPlayList& block = PlayLists.GetItem(p).blkPlayList;
            FPlayItemsCount +=
                static_cast<std::int32_t>(block.PlayItems.size() + block.SubPaths.size());
        }
    }
    return FPlayItemsCount;
}

bool THdStructure::LoadDiscLibraryMetadata() {
    if (SourceFileFormat != ESourceFileFormat::sffNormal || !FDeMetaData) return false;
    HdInfo = THDBdmTCollection();
    bool loaded = false;
    for (std::int32_t i = 0; i < FDeMetaData->FileCount(); ++i) {
        const TFileEntry& file = FDeMetaData->GetFileList(i);
        // The tests run on the upper-case name, so "bdmt_eng.xml" is taken as well as
        // "BDMT_ENG.XML". A file that cannot be opened or turns out corrupted is skipped; the
        // result is true if at least one was read.
        const std::string name = Upper(LongName(file));
        if (!name.starts_with("BDMT") || Upper(FileExtPart(name)) != ".XML") continue;
        std::unique_ptr<TStream> stream = GetStream(file);
        if (!stream) continue;
        THdBdmT entry;
        entry.Load(stream.get(), file.OriginalFilePath());
        if (entry.Corrupted()) continue;
        HdInfo.Add() = entry;
        loaded = true;
    }
    return loaded;
}

void THdStructure::AddMissingFile(const std::string& path) {
    if (!ContainsIgnoringCase(MissingFilesList, path)) MissingFilesList.push_back(path);
}

void THdStructure::ReleaseImageTree() {
    if (!IsFreeImageTreeOnLoadEnd) return;
    // The folder entries point into the tree: they go with it.
    ClearFolderEntries();
    FImageTree.reset();
}

// Index and movie object are both required here and are read before `mode` is looked at, so their
// errors come first. Mode 2 then loads each file of the PLAYLIST folder.
std::uint16_t TBDMV::Load(std::uint8_t mode, std::uint8_t param) {
    std::uint16_t result = THdStructure::Load(mode, param);
    if (result != 0) {
        ReleaseImageTree();
        return result;
    }
    // The steps sit in a lambda so that each early return still passes ReleaseImageTree below.
    result = [&]() -> std::uint16_t {
        InExtSize = OutExtSize = EHdOutputType::otBDMVCompliant;
        const TFileEntry* index = ImageTree()->FindAnyFileEntry(u"index.bdmv");
        std::unique_ptr<TStream> indexBytes = index ? GetStream(*index) : nullptr;
        if (!indexBytes) return kHdIndexUnusable;
        const std::uint16_t indexCode = IndexBDMV.Load(*indexBytes);
        if (indexCode == kIndexRead)
            FSrcType = EVscSourceType::pstAVCHD;
        else if (indexCode == kIndexBluRay || indexCode == kIndexForeignExtension)
            FSrcType = EVscSourceType::pstBDMV;
        else
            return kHdIndexUnusable;
        const TFileEntry* movie = ImageTree()->FindAnyFileEntry(u"MovieObject.bdmv");
        std::unique_ptr<TStream> movieBytes = movie ? GetStream(*movie) : nullptr;
        if (!movieBytes || MovieObject.Load(*movieBytes) != 0) return kHdMovieObjectUnusable;
        switch (mode) {
        case 0:
            AddLog(LK_WARNING, localise_string("No normal mode implemented"));
            return kHdLoadModeNotImplemented;
        case 1:
            AddLog(LK_WARNING, localise_string("No smart mode implemented"));
            return kHdLoadModeNotImplemented;
        case 3:
            AddLog(LK_WARNING, localise_string("Load Brute Force ClipInf not used, use add clipinf "
                                               "to MetaStructure instead."));
            return kHdLoadModeNotImplemented;
        case 2:
            return LoadEveryPlaylist(param);
        default:
            return kHdUnknownLoadMode;
        }
    }();
    ReleaseImageTree();
    return result;
}

std::uint16_t THdStructure::LoadEveryPlaylist(std::uint8_t param) {
    std::uint16_t result = 0;
    if (!FDePlaylist || FDePlaylist->FileCount() == 0) return kHdNoPlaylist;
    // Playlists are taken in name order, whatever order the folder was listed in.
    std::vector<const TFileEntry*> files;
    for (std::int32_t i = 0; i < FDePlaylist->FileCount(); ++i)
        files.push_back(&FDePlaylist->GetFileList(i));
    std::sort(files.begin(), files.end(), [](const TFileEntry* a, const TFileEntry* b) {
        return a->JolietName() < b->JolietName();
    });
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::uint16_t code = LoadPlaylist(files[i], static_cast<std::uint32_t>(i + 1),
                                                static_cast<std::uint32_t>(files.size()));
        if (isAborted()) return kHdLoadAborted;
        // One failing playlist does not stop the others. If playlist 2 of 3 fails and the clip
        // check reports nothing, its code is the result; an error of the clip check takes its
        // place.
        if (code != 0) result = code;
    }
    LoadDiscLibraryMetadata();
    std::uint16_t pass = 0;
    // 1 looks for the clip files and removes the items that fail, 2 loads the clip information and
    // keeps the items; with another value the clips are not checked.
    if (param == 1) pass = CheckClips();
    if (param == 2) pass = CheckClipInfs();
    return pass != 0 ? pass : result;
}

// `mode` has no effect here. Unlike in TBDMV::Load, the contents of the index decide whether the
// playlists it names or all files of the folder are loaded.
std::uint16_t TAVCHD::Load(std::uint8_t mode, std::uint8_t param) {
    std::uint16_t result = THdStructure::Load(mode, param);
    if (result == 0 && isAborted()) result = kHdLoadAborted;
    if (result != 0) {
        ReleaseImageTree();
        return result;
    }
    const rExtension ext = GetExtension(InExtSize);
    const TFileEntry* index = ImageTree()->FindAnyFileEntry(Utf8ToUtf16("index." + ext.IndexBD));
    if (!index) {
        // The tree stays: the caller may look for the index elsewhere in it.
        AddMissingFile(src);
        return kHdIndexUnusable;
    }
    result = [&]() -> std::uint16_t {
        std::unique_ptr<TStream> indexBytes = GetStream(*index);
        const std::uint16_t indexCode = indexBytes ? IndexBDMV.Load(*indexBytes) : kIndexNotIndex;
        // An index without "IDEX" blocks names no playlists (camcorders and copies to FAT
        // media write such trees): its playlists are then the files of PLAYLIST, as on a
        // Blu-ray disc.
        const bool namesPlaylists = indexCode == kIndexRead;
        if (!namesPlaylists && indexCode != kIndexBluRay && indexCode != kIndexForeignExtension)
            return indexCode;
        if (isAborted()) return kHdLoadAborted;
        const std::string movieName =
            (InExtSize == EHdOutputType::otLegacy83 ? "MOVIEOBJ." : "MovieObject.") + ext.MovieOBD;
        // The movie object is optional here: neither a missing file nor a failed read changes the
        // result.
        if (const TFileEntry* movie = ImageTree()->FindAnyFileEntry(Utf8ToUtf16(movieName)))
            if (std::unique_ptr<TStream> movieBytes = GetStream(*movie))
                MovieObject.Load(*movieBytes);
        if (isAborted()) return kHdLoadAborted;
        return namesPlaylists ? LoadNamedPlaylists(param) : LoadEveryPlaylist(param);
    }();
    // With no playlist loaded the tree stays for the caller, as with a missing index.
    if (result != kHdNoPlaylist || PlayLists.Count() != 0 || !FDePlaylist) ReleaseImageTree();
    return result;
}

// Loads the playlists in the order the index gives them: for each block the movie titles, then the
// menu, then the first playback. A name may stand in more than one table; LoadAvchdPlaylist takes
// it only the first time.
std::uint16_t TAVCHD::LoadNamedPlaylists(std::uint8_t param) {
    const auto& blocks = IndexBDMV.IndexExtensionData.blkindexExtensionData;
    std::uint32_t total = 0;
    if (!blocks.empty()) {
        const TblkTableOfPlayLists& table = blocks.front().blkTableOfPlayLists;
        total = static_cast<std::uint32_t>(
            table.blkMovieTitlePlayListPair.size() +
            table.blkMenuTitlePlayLists.PlayListsFileNames.size() +
            table.blkFirstPlayBackTitlePlayLists.PlayListsFileNames.size());
    }
    if (!FDePlaylist) return kHdNoPlaylist;
    std::uint32_t counter = 1;
    std::vector<std::string> names;
    std::uint16_t result = 0;
    // Keeps the code of a failing playlist and lets the loops go on; false stands for an abort
    // only.
    auto load = [&](const std::string& name) {
        if (const std::uint16_t code = LoadAvchdPlaylist(name, names, total, counter); code != 0)
            result = code;
        return !isAborted();
    };
    for (const TblkIndexExtensionData& block : blocks) {
        const TblkTableOfPlayLists& table = block.blkTableOfPlayLists;
        for (const TblkMovieTitlePlayListPair& pair : table.blkMovieTitlePlayListPair)
            if (!load(pair.PlayListFileName)) return kHdLoadAborted;
        for (const std::string& name : table.blkMenuTitlePlayLists.PlayListsFileNames)
            if (!load(name)) return kHdLoadAborted;
        for (const std::string& name : table.blkFirstPlayBackTitlePlayLists.PlayListsFileNames)
            if (!load(name)) return kHdLoadAborted;
    }
    if (PlayLists.Count() == 0) return kHdNoPlaylist;
    if (isAborted()) return kHdLoadAborted;
    if (param == 1) result = CheckClips();
    if (param == 2) result = CheckClipInfs();
    return result;
}

// `name` comes without its extension. A repeated name gives 0 and leaves `counter` alone, so the
// counter numbers the playlists tried: it starts at 1 and is raised after each attempt, whether or
// not the file was found.
std::uint16_t TAVCHD::LoadAvchdPlaylist(const std::string& name, std::vector<std::string>& names,
                                        std::uint32_t total, std::uint32_t& counter) {
    if (ContainsIgnoringCase(names, name)) return 0;
    names.push_back(name);
    const rExtension ext = GetExtension(InExtSize);
    std::uint16_t code = 0;
    if (const TFileEntry* file = FindIn(FDePlaylist, name + "." + ext.PlayList)) {
        code = LoadPlaylist(file, counter, total);
    } else {
        AddMissingFile(PlaylistPathInSource(src, name, ext.PlayList));
        code = kHdPlaylistMissing;
    }
    ++counter;
    return code;
}

} // namespace pelvor
