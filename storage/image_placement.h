// Where one build puts everything: the sector of every descriptor, table, directory and
// file, the identifiers and unique numbers it records, and the image's extent. The value is
// computed from the tree and its options before the first byte is written, held by the build
// (image_layout.h) and read by the file-system writers; the tree only takes the results it
// shows its users once the build has placed (and then written) the image.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/image_tree.h"

namespace pelvor {

// The ISO 9660 (index 0) and Joliet (index 1) tables of one folder.
struct IsoTablePlacement {
    std::uint32_t Lba = 0;
    // Bytes, whole sectors.
    std::uint32_t Length = 0;
    // The folder's number in the path table (1-based).
    std::int32_t PathNumber = 0;
    // The folder's sub-folders and files in record order.
    std::vector<const TBaseEntry*> Records;
};

struct FolderPlacement {
    std::array<IsoTablePlacement, 2> Tables;
    std::uint32_t UdfFileEntrySector = 0;
    std::int64_t UniqueId = 0;

    IsoTablePlacement& Table(bool Joliet) { return Tables[Joliet ? 1 : 0]; }
    const IsoTablePlacement& Table(bool Joliet) const { return Tables[Joliet ? 1 : 0]; }
};

struct FilePlacement {
    // The first sector of the file's data (a file already on the medium keeps its own).
    std::uint32_t StartLba = 0;
    std::uint32_t UdfFileEntrySector = 0;
    std::int64_t UniqueId = 0;
    // The build copies the file's bytes into the output, at CacheLba (counted from the new
    // session's start).
    bool Copied = false;
    std::uint32_t CacheLba = 0;
};

struct ImagePlacement {
    // The volume being built: the tree's description with every position filled in.
    TVolumeParameters Volume;
    std::unordered_map<const TDirEntry*, FolderPlacement> Folders;
    std::unordered_map<const TFileEntry*, FilePlacement> Files;
    // ISO 9660 identifiers that were changed to stay distinct within their folder.
    std::unordered_map<const TBaseEntry*, std::string> UniqueIsoNames;
    // Long names that were numbered to give distinct Joliet identifiers within their folder.
    std::unordered_map<const TBaseEntry*, std::u16string> UniqueJolietNames;
    // The folders in ISO 9660 and Joliet path-table order.
    std::array<std::vector<const TDirEntry*>, 2> PathOrder;

    // Bytes the build copies, the image's size in sectors and its trailing area: the sector
    // after the data, where it begins in the output stream and how many sectors it holds.
    std::int64_t CacheSize = 0;
    std::int64_t ImageSize = 0;
    std::uint32_t TrailingStartLba = 0;
    std::uint32_t TrailingOffset = 0;
    std::uint32_t TrailingSize = 0;
    std::int32_t VideoDvdStartSector = 0;
    std::int32_t ProposedLayerBreakSector = 0;
    std::int32_t LayerBreakGap = 0;

    FolderPlacement& Folder(const TDirEntry& Dir) { return Folders[&Dir]; }
    const FolderPlacement& Folder(const TDirEntry& Dir) const { return Folders.at(&Dir); }
    FilePlacement& File(const TFileEntry& File) { return Files[&File]; }
    const FilePlacement& File(const TFileEntry& File) const { return Files.at(&File); }
    std::vector<const TDirEntry*>& PathTableOrder(bool Joliet) { return PathOrder[Joliet ? 1 : 0]; }
    const std::vector<const TDirEntry*>& PathTableOrder(bool Joliet) const {
        return PathOrder[Joliet ? 1 : 0];
    }
    // The identifier of Entry in the ISO 9660 tree of this image.
    const std::string& IsoName(const TBaseEntry& Entry) const {
        const auto renamed = UniqueIsoNames.find(&Entry);
        return renamed == UniqueIsoNames.end() ? Entry.CompIsoName() : renamed->second;
    }
    // The long name Entry's Joliet identifier is made from in this image.
    const std::u16string& JolietName(const TBaseEntry& Entry) const {
        const auto renamed = UniqueJolietNames.find(&Entry);
        return renamed == UniqueJolietNames.end() ? Entry.JolietName() : renamed->second;
    }
};

} // namespace pelvor
