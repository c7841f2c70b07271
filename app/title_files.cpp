#include "app/title_files.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>

#include "app/pelvor_project.h"
#include "bluray/database/hd_paths.h"
#include "bluray/database/index_file.h"
#include "bluray/database/movie_object_file.h"
#include "bluray/structure/hd_structure.h"
#include "dvd/ifo/ifo.h"
#include "dvd/ifo/information_file_reading.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"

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

private:
    TTitleFiles& FFiles;
};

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
    // The reader takes no manager naming more title sets than a disc holds.
    for (int set = 1; set <= manager.VMGNumberOfTitleSets(); ++set) {
        const std::string ifoName = TitleSetName(set, "0.IFO");
        const TManagerFileEntry* ifo = held(ifoName);
        notes.Named(ifo ? ifo : held(BackupFileName(ifoName)), PlaceOf(videoTs, ifoName));
        notes.Held(held(TitleSetName(set, "0.VOB")));
        TIfo titleSet;
        if (!read(titleSet, ifoName) || titleSet.StartSectorOfTitleVob() == 0) continue;
        const std::string firstVideo = TitleSetName(set, "1.VOB");
        notes.Named(held(firstVideo), PlaceOf(videoTs, firstVideo));
        for (char part = '2'; part <= '9'; ++part)
            notes.Held(held(TitleSetName(set, (std::string(1, part) + ".VOB").c_str())));
    }
}

// The project's file at a host path below the BDMV folder on disk, by its place there.
const TManagerFileEntry* BdmvMember(const TManagerFolderEntry& bdmv, const std::string& bdmvOnDisk,
                                    const std::string& hostPath) {
    const std::filesystem::path relative =
        std::filesystem::path(hostPath).lexically_relative(bdmvOnDisk);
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

// The files a player reads before any playlist, each kept again in BDMV/BACKUP, which a
// player reads where the first copy is damaged.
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
    const TManagerFolderEntry* backup = bdmv.FindFolder("BACKUP", true, false);
    for (const TBdDatabaseFile& database : kBdDatabaseFiles) {
        std::vector<std::string> copies;
        for (const TManagerFolderEntry* folder : {&bdmv, backup})
            for (const char* name : {database.Name, database.LegacyName})
                if (const TManagerFileEntry* file =
                        folder ? folder->FindFile(name, true, false) : nullptr) {
                    notes.Held(file);
                    copies.push_back(file->OriginalPath);
                }
        if (copies.empty()) notes.Named(nullptr, PlaceOf(bdmv, database.Name));
        // A copy that is no file on disk (gone since) is the burn's to name as missing.
        std::error_code error;
        if (!copies.empty() &&
            std::all_of(copies.begin(), copies.end(), [&](const std::string& path) {
                return std::filesystem::is_regular_file(path, error) && !database.Reads(path);
            }))
            notes.Damaged(copies.front());
    }
}

// The index and movie objects, and each playlist the project holds with the clips it plays:
// their information, stream and stereoscopic files. The playlists are read from the folder
// the index lies in; a playlist the project left out plays nothing on the disc.
void NoteBlurayTitleFiles(const TManagerFolderEntry& bdmv, TTitleFileNotes& notes) {
    const TManagerFileEntry* index = bdmv.FindFile("index.bdmv", true, false);
    if (!index) index = bdmv.FindFile("INDEX.BDM", true, false);
    if (!index || index->OriginalPath.empty()) return;
    NoteBdDatabaseFiles(bdmv, notes);
    const std::string& indexPath = index->OriginalPath;
    const std::string onDisk = std::filesystem::path(indexPath).parent_path().string();
    const auto structure = THdStructure::CreateSpecializedStructureHD(indexPath, nullptr);
    if (!structure) return;
    // Load mode 2 reads every playlist; clip pass 0 leaves their items as they are named.
    structure->Load(2, 0);
    const auto noteClip = [&](const std::string& clip, bool is3D) {
        std::vector<std::string> paths{ClipInfPathFromIndex(indexPath, clip),
                                       StreamPathFromIndex(indexPath, clip)};
        if (is3D) paths.push_back(SsifPathFromIndex(indexPath, clip));
        for (const std::string& path : paths)
            notes.Named(BdmvMember(bdmv, onDisk, path), path);
    };
    for (std::size_t p = 0; p < structure->PlayLists.Count(); ++p) {
        const THdPlayList& playlist = structure->PlayLists.GetItem(p);
        const TManagerFileEntry* file =
            BdmvMember(bdmv, onDisk, PlaylistPathFromIndex(indexPath, playlist.PlaylistFileName));
        if (!file) continue;
        notes.Held(file);
        for (const TPlayItem& item : playlist.blkPlayList.PlayItems)
            noteClip(item.ClipinformationFileName, item.Is3D);
        for (const TSubPath& path : playlist.blkPlayList.SubPaths)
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

std::vector<std::string> TitleFileLines(const TTitleFiles& files) {
    std::vector<std::string> lines;
    for (const std::string& path : files.Lacking)
        lines.push_back(MissingTitleFileLine(path));
    for (const std::string& path : files.Damaged)
        lines.push_back(DamagedTitleFileLine(path));
    return lines;
}

} // namespace pelvor
