// An ordered list of member files read or written as one continuous stream: a DVD-Video VOB
// set, a numbered split of a recording, an explicit file list, or an image written in parts.
//
// Member names are path texts (storage/path_text.h): host paths for files on this computer,
// "\" paths and image references for files inside a disc file system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_atom.h"
#include "storage/file_system_interfaces.h"
#include "storage/stream_interfaces.h"

namespace pelvor {

class TFileClusterReadOnlyStream;
class TFileClusterRWStream;
class TFileClusterVoidStream;

// Size limit of each VOB file a writer cluster fills: 1 GiB less 32 KiB.
inline constexpr std::int64_t kVobFileSizeLimit = 1'073'709'056;
// Size of each part of an image written in parts.
inline constexpr std::int64_t kSpannedPartSize = std::int64_t{1} << 30;

// Name of part k (0-based, after the first file) of an image written in parts:
// "image.iso" gives "image00.iso", "image01.iso", ...
std::string SpannedPartName(std::string_view BaseName, int k);

class TFileCluster : public IFileName {
public:
    TFileCluster() = default;
    // Deletes the member files first when DeleteOnDestroy is set.
    ~TFileCluster() override;
    TFileCluster(const TFileCluster&) = delete;
    TFileCluster& operator=(const TFileCluster&) = delete;

    // Appends a member measured on the host. Max_Size is how many bytes a writer puts into
    // it (0: no limit). The member starts where the previous member's span ends.
    TFileAtom* AddFileAtom(const std::string& FileName, std::int64_t Max_Size);
    TFileAtom* InsertFileAtom(std::int32_t index, const std::string& FileName,
                              std::int64_t Max_Size);
    // Appends a file of a disc file system; null entry: nothing, answers null.
    TFileAtom* AddInterfacedFileAtom(const std::shared_ptr<IFileEntry>& Intf_File,
                                     std::int64_t Max_Size);
    bool RemoveFileAtom(std::int32_t index);
    void Clear() { FItems.clear(); }

    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    TFileAtom& Files(std::int32_t Index) const {
        return *FItems.at(static_cast<std::size_t>(Index));
    }
    void SetFiles(std::int32_t Index, const TFileAtom& Value) { Files(Index).AssignFrom(Value); }

    // The folder of the members, with a trailing delimiter; when unset, the folder of the
    // first member's name.
    std::string Path() const;
    void SetPath(std::string_view Value);
    // The members' full names: one alone, several each in double quotes, separated by a blank.
    std::string file_names() const;
    // Replaces the members by the names of the text (split at blanks, commas and
    // semicolons; quoted parts kept whole).
    void Setfile_names(std::string_view Value);
    bool DeleteOnDestroy() const { return FDeleteOnDestroy; }
    void SetDeleteOnDestroy(bool Value) { FDeleteOnDestroy = Value; }
    // The cluster stream built over this cluster, if any (not owned).
    TStream* Stream() const { return Fstream; }
    void SetStream(TStream* Value) { Fstream = Value; }
    // Sum of the members' FileSize.
    std::int64_t size() const;

    // False, with Mf naming the member, when a member's size has changed.
    bool Check(std::string& Mf) const;
    // Takes the present sizes of changed members, shifting later members; describes each
    // change in Sl when given; answers the number of changed members.
    std::int32_t Check_and_fix(std::vector<std::string>* Sl);
    std::int32_t Get_FileList(std::vector<std::string>& Sl, bool with_size) const;
    bool Exists() const;
    bool Delete();
    bool Equals(const TFileCluster* Obj) const;
    void Assign(const TFileCluster& Source);

    // IFileName: Path and file_names.
    std::string GetPath() override { return Path(); }
    std::string GetFileName() override { return file_names(); }

    // Stream getters. With FreeClusterWhenFreeStream the stream takes ownership of this
    // cluster (which must have been allocated with new); when the stream cannot be made the
    // answer is null and such a cluster has already been freed.
    std::unique_ptr<TFileClusterReadOnlyStream> GetReadStream(bool FreeClusterWhenFreeStream,
                                                              std::uint16_t aErrorsTolerated);
    std::unique_ptr<TFileClusterRWStream> GetRWStream(bool FreeClusterWhenFreeStream);
    std::unique_ptr<TFileClusterVoidStream> GetVoidStream(bool FreeClusterWhenFreeStream);

    // Builders; each clears the members first except BuildSingleFileCluster.
    void BuildSingleFileCluster(const std::string& aFile);
    void BuildMultiFileCluster(const std::vector<std::string>& FileList);
    // VOB set for ".vob", the file alone for ".avi", else a numbered split.
    void BuildCluster(const std::string& FirstFile);
    void BuildTsReaderCluster(const std::string& FirstFile);
    // The VOB parts from FirstFile on, from the host or, when FileSystem has files, from it.
    // Host parts after the first, and every part of a set, are found in any letter case.
    void BuildVobReaderCluster(const std::string& FirstFile,
                               const std::shared_ptr<IFileSystem>& FileSystem);
    void BuildVobSetReaderCluster(const std::string& FileSet, bool Menu);
    void BuildVobWriterCluster(const std::string& vob_name);
    void BuildVobWriterCluster(int TitleSet_Number, bool Menu);
    void BuildSpannedWriterFileCluster(const std::string& BaseName, std::int32_t FileCount,
                                       std::int64_t BaseSize);
    void BuildSpannedReaderFileCluster(const std::string& BaseName);

    // Factories of new clusters.
    static std::unique_ptr<TFileCluster> CreateCluster(const std::string& FirstFile);
    static std::unique_ptr<TFileCluster> CreateTsCluster(const std::string& FirstFile);
    static std::unique_ptr<TFileCluster>
    CreateMultifileCluster(const std::vector<std::string>& FileList);
    // The names of a ";"-separated text, each trimmed and stripped of one pair of quotes.
    static std::unique_ptr<TFileCluster> CreateMultifileCluster(std::string_view FileList);
    static std::unique_ptr<TFileCluster> CreateVobCluster(const std::string& FirstFile);
    static std::unique_ptr<TFileCluster>
    CreateVobCluster(const std::shared_ptr<IFileSystem>& FileSystem, const std::string& FirstFile);
    static std::unique_ptr<TFileCluster>
    CreateVobCluster(const std::shared_ptr<IFileSystem>& FileSystem, int Ts_Num, bool Menu_VOB);
    static std::unique_ptr<TFileCluster> CreateVobSetReaderCluster(const std::string& Onefile,
                                                                   bool Menu);
    static std::unique_ptr<TFileCluster> CreateVobWriterCluster(const std::string& Path,
                                                                int TitleSet_Number, bool Menu);
    // A read-write stream owning a new cluster of kSpannedPartSize parts, enough for
    // total_size bytes.
    static std::unique_ptr<TFileClusterRWStream>
    CreateSpannedWriterStream(const std::string& BaseFile, std::int64_t total_size);
    // A read-only stream owning a cluster of the parts CreateSpannedWriterStream writes;
    // null when a part cannot be read.
    static std::unique_ptr<TFileClusterReadOnlyStream>
    CreateSpannedReaderStream(const std::string& BaseFile);

private:
    TFileAtom& AppendMember(std::shared_ptr<IFileEntry> entry, const std::string& name,
                            std::int64_t fileSize, std::int64_t Max_Size);
    void ShiftOffsetsFrom(std::size_t first, std::int64_t delta);

    std::string FPath;
    TStream* Fstream = nullptr;
    bool FDeleteOnDestroy = false;
    std::vector<std::unique_ptr<TFileAtom>> FItems;
};

} // namespace pelvor
