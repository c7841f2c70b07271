// One Blu-ray or AVCHD disc structure: its database files, the file tree they were read from
// (a folder or an ISO image), its naming and its 3D and protection state. TBDMV loads Blu-ray
// folders, TAVCHD the AVCHD ones named by their index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bluray/database/clip_information_file.h"
#include "bluray/database/disc_library_metadata.h"
#include "bluray/database/hd_types.h"
#include "bluray/database/index_file.h"
#include "bluray/database/movie_object_file.h"
#include "bluray/database/playlist_file.h"
#include "bluray/structure/hd_progress.h"
#include "foundation/zel_query_performance_counter.h"
#include "storage/image_tree.h"

namespace pelvor {

// Load and tree results besides the readers' own.
inline constexpr std::uint16_t kHdLoadAborted = 1;
inline constexpr std::uint16_t kHdSaveAborted = 1;
inline constexpr std::uint16_t kHdNotWritten = 2;
inline constexpr std::uint16_t kHdNoStructure = 2;
inline constexpr std::uint16_t kHdIndexUnusable = 3;
inline constexpr std::uint16_t kHdMovieObjectUnusable = 4;
inline constexpr std::uint16_t kHdPlaylistMissing = 5;
inline constexpr std::uint16_t kHdClipFilesMissing = 6;
inline constexpr std::uint16_t kHdProtected = 23;
inline constexpr std::uint16_t kHdNoPlaylist = 81;
inline constexpr std::uint16_t kHdUnknownLoadMode = 100;
inline constexpr std::uint16_t kHdLoadModeNotImplemented = 102;

class THdStructure : public IHdClipStructure {
public:
    explicit THdStructure(std::string src = {}, IHdProgressSink* sink = nullptr);
    ~THdStructure() override;
    THdStructure(const THdStructure&) = delete;
    THdStructure& operator=(const THdStructure&) = delete;

    // A TAVCHD or TBDMV for the source behind `path`; none when nothing is found.
    static std::unique_ptr<THdStructure> CreateSpecializedStructureHD(const std::string& path,
                                                                      IHdProgressSink* sink);

    // Clears the missing files and builds the tree when there is none (its code), else 0.
    virtual std::uint16_t Load(std::uint8_t mode, std::uint8_t param);

    // Writes the structure below `destination`: 0 written, kHdSaveAborted (what was written
    // stays) or kHdNotWritten. Every file is written under a temporary name and renamed whole.
    virtual std::uint16_t Save(const std::string& destination) = 0;

    // 0, kHdNoStructure or kHdProtected; the tree and folders found so far stay.
    std::uint16_t BuildImageTree(const std::string& src = {});
    // Settles Is3D and the 3D list from the tree, or without one from a member file's path.
    void Set3DState(const std::string& src) override;
    void Abort() { FisAborted = true; }
    // Copies the database files, names, naming, flags, 3D and protection state and the sink;
    // never the image tree or its folders.
    void AssignTo(THdStructure& destination) const;
    rExtension GetExtension(EHdOutputType index) const { return HdExtensionsFor(index); }
    // The member file's bytes; none for a source kind that cannot be read.
    std::unique_ptr<TStream> GetStream(const TFileEntry& entry) const;

    std::uint16_t LoadPlaylist(const TFileEntry* entry, std::uint32_t number, std::uint32_t count);
    std::uint16_t LoadCheckClipInf(std::vector<std::string>& names, const std::string& name,
                                   bool is3D, const TFileEntry*& entry);
    std::uint16_t CheckClipInfs();
    std::uint16_t CheckClips();
    std::int32_t GetPlayItemsCount();
    bool LoadDiscLibraryMetadata();
    void AddMissingFile(const std::string& path);
    void ReleaseImageTree();

    // IHdClipStructure
    E3dState Is3D() const override { return FIs3D; }
    bool IsIn3DList(const std::string& clipName) const override;

    THdIndex IndexBDMV;
    TMovieObjectBDMV MovieObject;
    THDPlayListCollection PlayLists{this};
    THDClipInfCollection ClipInf{this};
    THDBdmTCollection HdInfo;
    std::vector<std::string> MissingFilesList;
    std::vector<std::string> tDFilesArray;
    std::string src;
    std::string Dst;
    std::string RootDir; // "\" path of the BDMV folder inside the tree, empty at its root
    EHdOutputType InExtSize = EHdOutputType::otBDMVCompliant;
    EHdOutputType OutExtSize = EHdOutputType::otBDMVCompliant;
    ESourceFileFormat SourceFileFormat = ESourceFileFormat::sffUK;
    bool IsProtected = false;
    bool IsFreeImageTreeOnLoadEnd = true;
    bool IsFreeStructureOnDemuxerClose = true;
    IHdProgressSink* Sink = nullptr; // borrowed; none posts nothing
    // 0, or the failure of the project generation that filled the structure.
    std::uint16_t FErrorStatus = 0;

    TImageTree* ImageTree() const { return FImageTree.get(); }
    bool isAborted() const { return FisAborted; }

protected:
    void PostHDMessage(std::uint8_t kind, std::uint32_t message, std::int64_t total,
                       std::uint32_t done, std::uint32_t flag, const std::string& text,
                       TZelQueryPerformanceCounter* stopwatch = nullptr);
    // Every playlist of the PLAYLIST folder in name order, the disc-library metadata, then the
    // clip pass param asks for (1 tests the files, 2 loads their clip information).
    std::uint16_t LoadEveryPlaylist(std::uint8_t param);
    // The Blu-ray layout (ROOT with BDMV, its BACKUP and CERTIFICATE) or the AVCHD one.
    std::uint16_t SaveLayout(const std::filesystem::path& destination, bool avchd);
    // The text of a written playlist's progress record.
    virtual std::string PlaylistProgressText(const THdPlayList& playlist) const {
        return playlist.PlaylistFileName;
    }
    TDirEntry* FDePlaylist = nullptr;
    TDirEntry* FDeClipInf = nullptr;
    TDirEntry* FDeStream = nullptr;
    TDirEntry* FDeSsif = nullptr;
    TDirEntry* FDeMetaData = nullptr;

private:
    enum class SaveStep { IndexAndMovieObject, Playlists, ClipInfs, Streams };
    std::uint16_t RunSaveStep(SaveStep step, const std::filesystem::path& folder,
                              TZelQueryPerformanceCounter& stopwatch);
    std::uint16_t SaveIndexAndMovieObject(const std::filesystem::path& folder,
                                          TZelQueryPerformanceCounter& stopwatch);
    std::uint16_t SavePlaylists(const std::filesystem::path& folder,
                                TZelQueryPerformanceCounter& stopwatch);
    std::uint16_t SaveClipInfs(const std::filesystem::path& folder,
                               TZelQueryPerformanceCounter& stopwatch);
    std::uint16_t CopyStreams(const std::filesystem::path& folder,
                              TZelQueryPerformanceCounter& stopwatch);
    std::uint16_t CopyStream(TStream& source, std::int64_t count,
                             const std::filesystem::path& target,
                             TZelQueryPerformanceCounter& stopwatch);
    bool CheckClipFiles(std::vector<std::string>& names, const TPlayItemBase& item, bool is3D,
                        std::int64_t total, std::uint32_t done, const TFileEntry*& entry);
    // Adds the clip's files that were not found (null entries) to the missing files, in the
    // order clip information, stereoscopic file, stream; answers their paths.
    std::vector<std::string> AddMissingClipFiles(const std::string& name, bool is3D,
                                                 const TFileEntry* clipInf, const TFileEntry* ssif,
                                                 const TFileEntry* stream);
    void ClearFolderEntries();
    TFileEntry* FindInTree(const std::string& fileName) const;

    std::unique_ptr<TImageTree> FImageTree;
    E3dState FIs3D = E3dState::tdUK;
    bool FisAborted = false;
    std::int32_t FPlayItemsCount = -1;
};

class TBDMV : public THdStructure {
public:
    using THdStructure::THdStructure;
    std::uint16_t Load(std::uint8_t mode, std::uint8_t param) override;
    // The Blu-ray layout, without extension data and with movie objects of version "0200".
    std::uint16_t Save(const std::string& destination) override;
    EVscSourceType FSrcType = EVscSourceType::pstBDMV;
};

class TAVCHD : public THdStructure {
public:
    using THdStructure::THdStructure;
    // Reads the playlists the index's "IDEX" blocks name, or every playlist of the folder when
    // it has none; mode only reaches the base load.
    std::uint16_t Load(std::uint8_t mode, std::uint8_t param) override;
    std::uint16_t LoadAvchdPlaylist(const std::string& name, std::vector<std::string>& names,
                                    std::uint32_t total, std::uint32_t& counter);
    // The AVCHD layout in 8.3 or long names; the Blu-ray one, as read, with otBDMVCompliant.
    std::uint16_t Save(const std::string& destination) override;

protected:
    std::string PlaylistProgressText(const THdPlayList& playlist) const override;

private:
    std::uint16_t LoadNamedPlaylists(std::uint8_t param);
};

} // namespace pelvor
