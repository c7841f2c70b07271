// The image writer's inner workings, shared by its parts: the build over the list of
// file-system writers (file_system_writer.h) and the placement of file data (image_writer.cpp), the
// ISO 9660 / Joliet descriptors and tables (iso_structure_writer.cpp), the UDF volume structures
// (udf_volume_writer.cpp), the UDF directories and file entries (udf_structure_writer.cpp), and the
// copy of the file data (file_data_copy.cpp). Not for use outside the writer.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/file_system_writer.h"
#include "storage/image_placement.h"
#include "storage/image_tree.h"
#include "storage/sector_output.h"

namespace pelvor {

// ---- the numbers of the two layouts, in sectors ----
// The system area in front of the first volume descriptor.
inline constexpr std::uint32_t kSystemAreaSectors = 16;
// Image sizes are whole blocks of this many sectors.
inline constexpr std::uint32_t kImageSizeUnit = 16;
// Counted from the session start: the UDF main and (in the bridge) reserve volume descriptor
// sequences, the integrity sequence and the anchor (where every UDF reader looks for it).
inline constexpr std::uint32_t kUdfMainSequenceSector = 32;
inline constexpr std::uint32_t kUdfReserveSequenceSector = 48;
inline constexpr std::uint32_t kUdfIntegritySector = 64;
inline constexpr std::uint32_t kUdfAnchorSector = 256;
// Sectors at least after the last structure or file: with UDF room for the closing anchors
// (one 256 sectors before the end), without it the run-out a drive reads ahead into.
inline constexpr std::uint32_t kTrailingSectorsWithUdf = 256;
inline constexpr std::uint32_t kTrailingSectorsWithoutUdf = 166;
// UDF 2.50/2.60 layout: the partition start, the file set descriptor (the metadata file's
// first structure, after its 32-sector file entry block), the first directory after it, and
// the unit metadata and data are allocated in. The image ends with as many sectors after the
// partition as there are before it.
inline constexpr std::uint32_t kUdf250PartitionStart = 288;
inline constexpr std::uint32_t kUdf250FileSetSector = 320;
inline constexpr std::uint32_t kUdf250FirstDirectorySector = 322;
inline constexpr std::uint32_t kUdf250AllocationUnit = 32;
inline constexpr std::uint32_t kUdf250TrailingSectors = kUdf250PartitionStart;
// Dual-layer break: targets of more than 2,300,000 and fewer than 4,500,000 sectors are
// dual-layer DVDs; a break is placed only when the data exceed what one layer of a DVD-Video
// holds (2,086,912 sectors), and it falls on a multiple of 16 sectors.
inline constexpr std::int64_t kMinDualLayerDiscSectors = 2'300'000;
inline constexpr std::int64_t kMaxDualLayerDiscSectors = 4'500'000;
inline constexpr std::int64_t kSingleLayerDataSectors = 2'086'912;
inline constexpr std::uint32_t kLayerBreakUnit = 16;

// The time one build stamps on every structure it writes, taken once when the layout starts.
// Tests pin it (with the process's time-zone bias) to compare whole images byte for byte.
TDateTime ImageBuildTime();
class PinnedImageBuildTime {
public:
    explicit PinnedImageBuildTime(TDateTime Utc);
    ~PinnedImageBuildTime();
    PinnedImageBuildTime(const PinnedImageBuildTime&) = delete;
    PinnedImageBuildTime& operator=(const PinnedImageBuildTime&) = delete;
};

// UDF 2.50 and 2.60 are written alone, in a layout of their own; older revisions form the
// bridge with ISO 9660 and Joliet.
inline bool UsesUdf250Layout(const TImageTree& Tree) {
    return Tree.UDF_Rev == UDF_250 || Tree.UDF_Rev == UDF_260;
}

class ImageLayout {
public:
    explicit ImageLayout(TImageTree& Tree) : FTree(Tree), FBuildTime(ImageBuildTime()) {}

    // Places every structure and file with the writers of the tree's file systems.
    void Place();
    // Writes the image placed into S, sequentially, adding the bytes of file data copied to
    // CopiedBytes as it goes; false when the build was aborted or failed.
    bool Write(TStream& S, bool SkipZeroRuns, std::int64_t& CopiedBytes);

    TImageTree& Tree() const { return FTree; }
    TDateTime BuildTime() const { return FBuildTime; }
    const ImagePlacement& Placement() const { return FPlacement; }
    ImagePlacement& Placement() { return FPlacement; }
    TVolumeParameters& Volume() { return FPlacement.Volume; }
    const TVolumeParameters& Volume() const { return FPlacement.Volume; }
    // Sectors of the files a build copies, below Dir.
    std::uint32_t CachedFileAllocation(const TDirEntry& Dir) const;
    // Sectors of the files below Dir that are not imported: those this session places.
    static std::uint32_t NewFileSectors(const TDirEntry& Dir);
    // The image's size in sectors and its trailing area (from the sector after the data).
    void SetImageExtent(std::int64_t ImageSize, std::uint32_t TrailingStart,
                        std::uint32_t TrailingSize);

    // ---- ISO 9660 and Joliet (iso_structure_writer.cpp) ----
    // Largest extent one directory record describes; bigger files get several records.
    static constexpr std::uint64_t kIsoMaxExtent = 0xFFFFF800;
    // Identifier bytes of an entry's record (without the padding byte).
    std::vector<std::uint8_t> RecordIdentifier(const TBaseEntry& Entry, bool Joliet) const;
    std::uint32_t RecordLength(const TBaseEntry& Entry, bool Joliet) const;
    // Directory records of an entry: one, or one per 4 GiB extent of a large file.
    static std::uint32_t RecordCount(const TBaseEntry& Entry);
    // Orders the folder's records and makes their identifiers distinct within the folder.
    void SortRecords(const TDirEntry& Dir, bool Joliet);
    // Bytes of the folder's table, its records as SortRecords left them.
    std::uint32_t IsoDirectoryTableSize(const TDirEntry& Dir, bool Joliet) const;
    // Places the folder's table at Lba and the tables below it; answers their sectors.
    std::uint32_t ComputeIsoDirectoryTableAllocation(const TDirEntry& Dir, bool Joliet,
                                                     std::uint32_t& Lba);
    // Numbers the folders in path-table order and answers the size of one table.
    std::uint32_t IsoPathTableSize(bool Joliet);
    void WritePathTables(SectorOutput& Out, bool Joliet);
    void WriteIsoDirectoryTable(SectorOutput& Out, const TDirEntry& Dir, bool Joliet);
    // The "." (or "..") record of a folder, 34 bytes (40 with CGMS).
    std::vector<std::uint8_t> BuildRootDirectoryRecord(const TDirEntry& Dir, bool Joliet,
                                                       bool DoubleDot) const;

    // ---- UDF (udf_structure_writer.cpp) ----
    // The identifiers of a folder's files, then sub-folders: distinct within the folder.
    static std::vector<std::u16string> UdfIdentifiers(const TDirEntry& Dir);
    static std::uint32_t Udf_directory_size(const TDirEntry& Dir);
    // Places file entries and directories from Lba on; answers the sectors placed.
    std::uint32_t ComputeUdfDirectoryAllocation(const TDirEntry& Dir, std::uint32_t& Lba);
    void Write_Udf_FileSystem(SectorOutput& Out, const TDirEntry& Dir);
    void WriteFileSetDescriptor(SectorOutput& Out);
    void WriteMetadataFileEntry(SectorOutput& Out, bool Mirror);

    // ---- UDF volume structures (udf_volume_writer.cpp) ----
    void WriteUdfVolumeStructures(SectorOutput& Out);
    void WriteVolumeRecognitionSequence(SectorOutput& Out);
    void WriteVolumeDescriptorSequence(SectorOutput& Out);
    void WriteIntegritySequence(SectorOutput& Out);
    void WriteAnchor(SectorOutput& Out);

    // ---- the ISO 9660 descriptor set (iso_structure_writer.cpp) ----
    void WriteIsoVolumeDescriptor(SectorOutput& Out, bool Joliet);
    void WriteDescriptorSetTerminator(SectorOutput& Out);

private:
    // image_writer.cpp
    void DescribeVolume();
    void Allocate_File_Locations(const TDirEntry& Dir, std::uint32_t& Lba, std::int64_t& UId);
    bool IsCached(const TFileEntry& File) const;
    // DataStart: the first sector the file data could take.
    void ChooseLayerBreak(std::uint32_t DataStart);

    // file_data_copy.cpp
    // Copies the file data chosen for copying; false when the build was aborted.
    bool SendToCache(SectorOutput& Out, const TDirEntry& Dir);
    void CopyDataToStream(SectorOutput& Out, const TFileEntry& File);
    void CountCopied(std::int64_t Bytes);
    void ReportCopyProgress();

    // iso_structure_writer.cpp
    // The Joliet identifier Name is recorded as for Entry: with a file's version when the
    // tree asks for it, shortened to what a record holds.
    std::u16string JolietIdentifier(const TBaseEntry& Entry, std::u16string Name) const;
    void MakeIsoNamesUnique(const std::vector<const TBaseEntry*>& Records);
    void MakeJolietNamesUnique(const std::vector<const TBaseEntry*>& Records);
    void WriteRecord(SectorOutput& Out, std::uint32_t& Position, const TBaseEntry& Entry,
                     bool Joliet);
    std::vector<std::uint8_t> BuildRecord(const TBaseEntry& Entry, bool Joliet,
                                          std::uint32_t Extent, std::uint32_t Length,
                                          bool MoreExtents) const;

    // udf_structure_writer.cpp
    void write_udf_directory(SectorOutput& Out, const TDirEntry& Dir);
    void WriteUdfFileEntry(SectorOutput& Out, const TFileEntry& File);
    std::int64_t UniqueId(const TBaseEntry& Entry) const;

    TImageTree& FTree;
    const TDateTime FBuildTime;
    ImagePlacement FPlacement;
    FileSystemWriterList FWriters;
    std::int64_t* FCopiedBytes = nullptr;
};

} // namespace pelvor
