#include "app/title_files.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "app/pelvor_project.h"
#include "bluray/database/clip_information_file.h"
#include "bluray/database/hd_paths.h"
#include "bluray/database/index_file.h"
#include "bluray/database/movie_object_file.h"
#include "bluray/database/playlist_file.h"
#include "bluray/structure/hd_structure.h"
#include "dvd/ifo/ifo.h"
#include "dvd/ifo/information_file_reading.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/text_helpers.h"

namespace pelvor {
namespace {

// Where a file of a project folder is, or would be: in the folder on disk the project took
// it from, else at its place on the disc.
std::string PlaceOf(const TManagerFolderEntry& folder, const std::string& name) {
    const std::string base = folder.OriginalPath.empty() ? folder.MediaPath() : folder.OriginalPath;
    return IncludeBackslash(base) + name;
}

// The project's VIDEO_TS folder as the DVD layer reads a folder: each name is the file the
// project took for it, wherever it lies on disk.
class TProjectVideoTsFolder : public IVideoTsFolder {
public:
    explicit TProjectVideoTsFolder(const TManagerFolderEntry& videoTs) : FVideoTs(videoTs) {}

    std::optional<std::uint64_t> FileSize(std::string_view name) const override {
        const std::filesystem::path path = PathOf(name);
        return path.empty() ? std::nullopt : HostFile(path).FileSize(path.filename().string());
    }
    std::size_t ReadAt(std::string_view name, std::uint64_t offset,
                       std::span<std::uint8_t> dest) const override {
        const std::filesystem::path path = PathOf(name);
        return path.empty() ? 0 : HostFile(path).ReadAt(path.filename().string(), offset, dest);
    }

private:
    std::filesystem::path PathOf(std::string_view name) const {
        const TManagerFileEntry* file = FVideoTs.FindFile(std::string(name), true, false);
        return file ? std::filesystem::path(file->OriginalPath) : std::filesystem::path();
    }
    static THostVideoTsFolder HostFile(const std::filesystem::path& path) {
        return THostVideoTsFolder(path.parent_path());
    }

    const TManagerFolderEntry& FVideoTs;
};

std::string TitleSetName(int set, const char* suffix) {
    return Format("VTS_%.2d_%s", set, suffix);
}

// Collects the named files, each once.
class TTitleFileNotes {
public:
    explicit TTitleFileNotes(TTitleFiles& files) : FFiles(files) {}

    // A file the index names: held by the project's folder, else lacking at `place`.
    void Named(const TManagerFileEntry* held, const std::string& place) {
        if (held) {
            Held(held);
            return;
        }
        if (std::find(FFiles.Lacking.begin(), FFiles.Lacking.end(), place) == FFiles.Lacking.end())
            FFiles.Lacking.push_back(place);
    }
    void Held(const TManagerFileEntry* file) {
        if (file) FFiles.Held.insert(file);
    }
    void Damaged(const std::string& place) { FFiles.Damaged.push_back(place); }
    void Cut(const std::string& place) { FFiles.Cut.push_back(place); }

private:
    TTitleFiles& FFiles;
};

constexpr std::uint64_t kDvdSectorBytes = 2048;

// The sectors a cell address table names lie in its video files read one after another
// (VIDEO_TS.VOB, VTS_nn_0.VOB, or VTS_nn_1.VOB to VTS_nn_9.VOB). Files that end before the
// last cell's last sector (cut after they were authored) play the title short or not at all.
// The file named is the first that is no whole number of sectors (the cut one), else the
// last of the run.
void NoteCutVideo(const TCell_Address_Table& cells, const std::vector<std::string>& videoNames,
                  const TProjectVideoTsFolder& folder, const TManagerFolderEntry& videoTs,
                  TTitleFileNotes& notes) {
    if (!cells.Fits()) return;
    std::uint64_t needed = 0;
    for (std::uint32_t cell = 0; cell < cells.NumberOfCells(); ++cell)
        needed = std::max<std::uint64_t>(
            needed, (std::uint64_t{cells.GetEndingSectorWithinVOB(cell)} + 1) * kDvdSectorBytes);
    std::uint64_t held = 0;
    const TManagerFileEntry* cut = nullptr;
    const TManagerFileEntry* last = nullptr;
    for (const std::string& name : videoNames) {
        const TManagerFileEntry* file = videoTs.FindFile(name, true, false);
        const std::optional<std::uint64_t> size = file ? folder.FileSize(name) : std::nullopt;
        if (!size) break;
        if (!cut && (*size == 0 || *size % kDvdSectorBytes != 0)) cut = file;
        last = file;
        held += *size;
    }
    if (last && held < needed) notes.Cut((cut ? cut : last)->OriginalPath);
}

std::vector<std::string> TitleVideoNames(int set) {
    std::vector<std::string> names;
    for (char part = '1'; part <= '9'; ++part)
        names.push_back(TitleSetName(set, (std::string(1, part) + ".VOB").c_str()));
    return names;
}

// The manager (VIDEO_TS.IFO, else its backup) names the title sets; each set's information
// file (else its backup) names whether it has titles, whose video files the disc then needs,
// VTS_nn_1.VOB at least. Menu video files are needed where the project holds them.
void NoteDvdTitleFiles(const TManagerFolderEntry& videoTs, TTitleFileNotes& notes) {
    const auto held = [&videoTs](const std::string& name) {
        return videoTs.FindFile(name, true, false);
    };
    notes.Held(held("VIDEO_TS.IFO"));
    notes.Held(held("VIDEO_TS.VOB"));
    const auto folder = std::make_shared<TProjectVideoTsFolder>(videoTs);
    // An information file the project holds (itself or its backup) that neither copy gives
    // leaves the disc, or the title set, with nothing a player can read.
    const auto read = [&](TIfo& ifo, const std::string& name) {
        if (!ReadInformationFile(ifo, folder, name).empty()) return true;
        const TManagerFileEntry* copy = held(name);
        if (!copy) copy = held(BackupFileName(name));
        if (copy) notes.Damaged(copy->OriginalPath);
        return false;
    };
    TIfo manager;
    if (!read(manager, "VIDEO_TS.IFO")) return;
    NoteCutVideo(manager.VMGM_C_ADT_Table(), {"VIDEO_TS.VOB"}, *folder, videoTs, notes);
    // The reader takes no manager naming more title sets than a disc holds.
    for (int set = 1; set <= manager.VMGNumberOfTitleSets(); ++set) {
        const std::string ifoName = TitleSetName(set, "0.IFO");
        const TManagerFileEntry* ifo = held(ifoName);
        notes.Named(ifo ? ifo : held(BackupFileName(ifoName)), PlaceOf(videoTs, ifoName));
        notes.Held(held(TitleSetName(set, "0.VOB")));
        TIfo titleSet;
        if (!read(titleSet, ifoName)) continue;
        NoteCutVideo(titleSet.VTSM_C_ADT_Table(), {TitleSetName(set, "0.VOB")}, *folder, videoTs,
                     notes);
        if (titleSet.StartSectorOfTitleVob() == 0) continue;
        NoteCutVideo(titleSet.VTS_C_ADT_Table(), TitleVideoNames(set), *folder, videoTs, notes);
        const std::string firstVideo = TitleSetName(set, "1.VOB");
        notes.Named(held(firstVideo), PlaceOf(videoTs, firstVideo));
        for (char part = '2'; part <= '9'; ++part)
            notes.Held(held(TitleSetName(set, (std::string(1, part) + ".VOB").c_str())));
    }
}

// The project's file at a place below its BDMV folder.
const TManagerFileEntry* BdmvMember(const TManagerFolderEntry& bdmv,
                                    const std::filesystem::path& relative) {
    const TManagerFolderEntry* folder = &bdmv;
    for (auto part = relative.begin(); folder && part != relative.end(); ++part) {
        if (std::next(part) == relative.end()) return folder->FindFile(part->string(), true, false);
        folder = folder->FindFolder(part->string(), true, false);
    }
    return nullptr;
}

bool IndexReads(const std::string& path) {
    THdIndex index;
    const std::uint16_t code = index.Load(path);
    return code == kIndexRead || code == kIndexBluRay || code == kIndexForeignExtension;
}

bool MovieObjectReads(const std::string& path) {
    TMovieObjectBDMV movieObject;
    return movieObject.Load(path) == 0;
}

bool PlaylistReads(THdPlayList& playlist, const std::string& path) {
    const std::uint16_t code = playlist.Load(path);
    return code == 0 || code == kPlayListForeignExtension;
}

// A stream of a coding type the model does not know still plays.
bool ClipInfoReads(const std::string& path) {
    THdClipInformationFile clip;
    const std::uint16_t code = clip.Load(path, false);
    return code == 0 || code == kClipInfUnclassified || code == kClipInfForeignExtension;
}

// A member file of BDMV and its copy below BDMV/BACKUP, where the project holds them. A player
// reads the copy where the first one is damaged.
struct TBdCopies {
    const TManagerFileEntry* First = nullptr;
    const TManagerFileEntry* Backup = nullptr;

    const TManagerFileEntry* Either() const { return First ? First : Backup; }
    // Every copy held that is a file on disk fails to read: the disc cannot read the member.
    // A copy gone from the disk since is the burn's to name as missing.
    bool NoneReads(const std::function<bool(const std::string&)>& reads) const {
        std::error_code error;
        bool any = false;
        for (const TManagerFileEntry* copy : {First, Backup}) {
            if (!copy) continue;
            if (!std::filesystem::is_regular_file(copy->OriginalPath, error)) return false;
            if (reads(copy->OriginalPath)) return false;
            any = true;
        }
        return any;
    }
};

TBdCopies CopiesOf(const TManagerFolderEntry& bdmv, const std::filesystem::path& relative) {
    TBdCopies copies;
    copies.First = BdmvMember(bdmv, relative);
    if (const TManagerFolderEntry* backup = bdmv.FindFolder("BACKUP", true, false))
        copies.Backup = BdmvMember(*backup, relative);
    return copies;
}

// The files a player reads before any playlist, each kept again in BDMV/BACKUP.
struct TBdDatabaseFile {
    const char* Name;
    const char* LegacyName;
    bool (*Reads)(const std::string& path);
};
constexpr TBdDatabaseFile kBdDatabaseFiles[] = {
    {"index.bdmv", "INDEX.BDM", IndexReads},
    {"MovieObject.bdmv", "MOVIEOBJ.BDM", MovieObjectReads},
};

// Each database file the project holds on disk, in BDMV or its BACKUP folder, is read; one of
// which no copy reads is damaged, one the project lacks in both places is missing.
void NoteBdDatabaseFiles(const TManagerFolderEntry& bdmv, TTitleFileNotes& notes) {
    for (const TBdDatabaseFile& database : kBdDatabaseFiles) {
        TBdCopies copies = CopiesOf(bdmv, database.Name);
        if (!copies.Either()) copies = CopiesOf(bdmv, database.LegacyName);
        notes.Held(copies.First);
        notes.Held(copies.Backup);
        if (!copies.Either())
            notes.Named(nullptr, PlaceOf(bdmv, database.Name));
        else if (copies.NoneReads(database.Reads))
            notes.Damaged(copies.Either()->OriginalPath);
    }
}

bool PlaylistFileReads(const std::string& path) {
    THdPlayList playlist;
    return PlaylistReads(playlist, path);
}

bool IsPlaylistName(const std::string& name) {
    const std::string extension = AsciiUpperCase(FileExtPart(name));
    return extension == ".MPLS" || extension == ".MPL";
}

// The clips a player plays: the structure's reading of each playlist (which knows the
// disc's 3D clips), else, where the first copy is damaged, its backup's.
class TBdPlaylists {
public:
    explicit TBdPlaylists(const std::string& indexPath)
        : FStructure(THdStructure::CreateSpecializedStructureHD(indexPath, nullptr)) {
        // Load mode 2 reads every playlist; clip pass 0 leaves their items as they are named.
        if (FStructure) FStructure->Load(2, 0);
    }

    const THdPlayList* Read(const TBdCopies& copies) {
        if (copies.First && PlaylistFileReads(copies.First->OriginalPath))
            if (const THdPlayList* loaded = Loaded(copies.First->OriginalPath)) return loaded;
        for (const TManagerFileEntry* copy : {copies.First, copies.Backup}) {
            auto playlist = std::make_unique<THdPlayList>();
            if (copy && PlaylistReads(*playlist, copy->OriginalPath))
                return FOwnReadings.emplace_back(std::move(playlist)).get();
        }
        return nullptr;
    }

private:
    const THdPlayList* Loaded(const std::string& path) const {
        const std::string name = AsciiUpperCase(FileNameNoExt(path));
        for (std::size_t p = 0; FStructure && p < FStructure->PlayLists.Count(); ++p) {
            const THdPlayList& playlist = FStructure->PlayLists.GetItem(p);
            if (AsciiUpperCase(playlist.PlaylistFileName) == name) return &playlist;
        }
        return nullptr;
    }

    std::unique_ptr<THdStructure> FStructure;
    std::vector<std::unique_ptr<THdPlayList>> FOwnReadings;
};

// The index and movie objects, and each playlist the project holds (or its backup) with the
// clips it plays: their information (or its backup), stream and stereoscopic files. A
// playlist the project left out plays nothing on the disc.
void NoteBlurayTitleFiles(const TManagerFolderEntry& bdmv, TTitleFileNotes& notes) {
    const TManagerFileEntry* index = bdmv.FindFile("index.bdmv", true, false);
    if (!index) index = bdmv.FindFile("INDEX.BDM", true, false);
    if (!index || index->OriginalPath.empty()) return;
    NoteBdDatabaseFiles(bdmv, notes);
    const TManagerFolderEntry* playlistFolder = bdmv.FindFolder("PLAYLIST", true, false);
    if (!playlistFolder) return;
    const std::string& indexPath = index->OriginalPath;
    const std::filesystem::path onDisk = std::filesystem::path(indexPath).parent_path();
    const auto member = [&](const std::string& path) {
        return std::filesystem::path(path).lexically_relative(onDisk);
    };
    const auto noteClip = [&](const std::string& clip, bool is3D) {
        const std::string clipInfo = ClipInfPathFromIndex(indexPath, clip);
        const TBdCopies copies = CopiesOf(bdmv, member(clipInfo));
        notes.Named(copies.Either(), clipInfo);
        if (copies.NoneReads(ClipInfoReads)) notes.Damaged(copies.Either()->OriginalPath);
        std::vector<std::string> paths{StreamPathFromIndex(indexPath, clip)};
        if (is3D) paths.push_back(SsifPathFromIndex(indexPath, clip));
        for (const std::string& path : paths)
            notes.Named(BdmvMember(bdmv, member(path)), path);
    };
    TBdPlaylists playlists(indexPath);
    for (std::int32_t p = 0; p < playlistFolder->FileCount(false); ++p) {
        const TManagerFileEntry& file = playlistFolder->GetFiles(p);
        if (!IsPlaylistName(file.TargetName())) continue;
        notes.Held(&file);
        const TBdCopies copies =
            CopiesOf(bdmv, std::filesystem::path("PLAYLIST") / file.TargetName());
        if (copies.NoneReads(PlaylistFileReads)) notes.Damaged(file.OriginalPath);
        const THdPlayList* playlist = playlists.Read(copies);
        if (!playlist) continue;
        for (const TPlayItem& item : playlist->blkPlayList.PlayItems)
            noteClip(item.ClipinformationFileName, item.Is3D);
        for (const TSubPath& path : playlist->blkPlayList.SubPaths)
            for (const TSubPlayItem& item : path.SubPlayItems)
                noteClip(item.ClipinformationFileName, false);
    }
}

} // namespace

TTitleFiles NamedTitleFiles(const TPelvorProject& project) {
    TTitleFiles files;
    TTitleFileNotes notes(files);
    const TManagerFolderEntry& root = project.RootDir();
    if (project.ProjectMode() == PM_DVDVideo) {
        if (const TManagerFolderEntry* videoTs = root.FindFolder("VIDEO_TS", true, false))
            NoteDvdTitleFiles(*videoTs, notes);
    } else if (project.ProjectMode() == PM_BluRay) {
        if (const TManagerFolderEntry* bdmv = root.FindFolder("BDMV", true, false))
            NoteBlurayTitleFiles(*bdmv, notes);
    }
    return files;
}

std::string MissingTitleFileLine(const std::string& path) {
    return SafeFormat("%s (%s)", path, localise_string("Missing: the disc's index names it"));
}

std::string DamagedTitleFileLine(const std::string& path) {
    return SafeFormat("%s (%s)", path,
                      localise_string("Damaged, and so is its backup: a player cannot read it"));
}

std::string CutTitleFileLine(const std::string& path) {
    return SafeFormat(
        "%s (%s)", path,
        localise_string("Cut short: it no longer holds what the disc's information file names"));
}

std::vector<std::string> TitleFileLines(const TTitleFiles& files) {
    std::vector<std::string> lines;
    for (const std::string& path : files.Lacking)
        lines.push_back(MissingTitleFileLine(path));
    for (const std::string& path : files.Damaged)
        lines.push_back(DamagedTitleFileLine(path));
    for (const std::string& path : files.Cut)
        lines.push_back(CutTitleFileLine(path));
    return lines;
}

} // namespace pelvor
