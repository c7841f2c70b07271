// UDF 2.50/2.60 alone: the volume structures at fixed sectors, a metadata partition whose
// file holds the file set and every directory and file entry, the file data, then the
// metadata mirror, the reserve descriptor sequence and the closing anchors.
#include "storage/file_system_writer.h"
#include "storage/image_layout.h"

namespace pelvor {
namespace {

class Udf250Writer : public FileSystemWriter {
public:
    explicit Udf250Writer(ImageLayout& layout) : FLayout(layout) {}

    void PlaceVolumeStructures(std::uint32_t& /*next*/) override {
        TImageTree& tree = FLayout.Tree();
        TUdfParameters& udf = Udf();
        tree.LastSession = true;
        udf.Revision = tree.UDF_Rev;
        udf.VolumeSetId =
            DosDateTimeHex(FLayout.BuildTime()) + "________" + FLayout.Volume().GetVolumeId();
        udf.RecordingDateTime = FLayout.BuildTime();
        udf.TimeBiais = -TimeZoneBiasMinutes;
        udf.BVRSLba = kSystemAreaSectors;
        udf.MVDSLba = kUdfMainSequenceSector;
        udf.LVISLba = kUdfIntegritySector;
        udf.AnchorLba = kUdfAnchorSector;
        udf.PartitionStart = kUdf250PartitionStart;
        udf.RootDirectoryLba = kUdf250FileSetSector;
    }

    // The metadata file takes whole allocation units; the data follow it.
    void PlaceDirectories(std::uint32_t& next) override {
        TUdfParameters& udf = Udf();
        std::uint32_t end = kUdf250FirstDirectorySector;
        FLayout.ComputeUdfDirectoryAllocation(FLayout.Tree().rootdir(), end);
        FMetadataSectors = RoundUpToUnit(end - kUdf250PartitionStart);
        udf.FileSystemAllocation = FMetadataSectors;
        next = kUdf250PartitionStart + FMetadataSectors;
    }

    // The mirror follows the data, rounded to whole units; the image ends with as many
    // sectors after the partition as stand before it.
    void PlaceAfterData(std::uint32_t dataEnd) override {
        TImageTree& tree = FLayout.Tree();
        TVolumeParameters& vol = FLayout.Volume();
        TUdfParameters& udf = vol.Udf;
        const std::uint32_t dataSectors = FLayout.NewFileSectors(tree.rootdir());
        const std::uint32_t dataUnits = RoundUpToUnit(dataSectors);
        vol.DataAllocationSize = dataUnits;
        udf.MetaDataFileStart = 0;
        udf.MirrorMetaDataFileStart = FMetadataSectors + dataUnits;
        udf.MetaDataFileSize = FMetadataSectors - kUdf250AllocationUnit;
        udf.PartitionSize = 2 * FMetadataSectors + dataUnits;
        udf.FileCount = static_cast<std::uint32_t>(tree.TotalFilecount());
        udf.DirCount = static_cast<std::uint32_t>(tree.TotalDirCount() + 1);
        vol.VolumeSize = kUdf250PartitionStart + udf.PartitionSize;
        // The reserve sequence stands as far after the volume as the main one after its start.
        udf.RVDSLba = static_cast<std::uint32_t>(vol.VolumeSize) + kUdfMainSequenceSector;
        FLayout.SetImageExtent(vol.VolumeSize - tree.NewSessionStartLba() + kUdf250TrailingSectors,
                               dataEnd,
                               dataUnits + FMetadataSectors - dataSectors + kUdf250TrailingSectors);
    }

    void WriteVolumeStructures(SectorOutput& out) override {
        const TUdfParameters& udf = Udf();
        FLayout.WriteVolumeRecognitionSequence(out);
        out.PadToLba(udf.MVDSLba);
        FLayout.WriteVolumeDescriptorSequence(out);
        out.PadToLba(udf.LVISLba);
        FLayout.WriteIntegritySequence(out);
        out.PadToLba(udf.AnchorLba);
        FLayout.WriteAnchor(out);
    }

    void WriteDirectories(SectorOutput& out) override {
        const TUdfParameters& udf = Udf();
        out.PadToLba(udf.PartitionStart + udf.MetaDataFileStart);
        FLayout.WriteMetadataFileEntry(out, false);
        WriteMetadata(out);
    }

    void WriteAfterData(SectorOutput& out) override {
        TImageTree& tree = FLayout.Tree();
        const TVolumeParameters& vol = FLayout.Volume();
        const TUdfParameters& udf = vol.Udf;
        // Files not copied leave their sectors to the caller; the structures go on after them.
        out.SetLba(vol.DataLba + FLayout.NewFileSectors(tree.rootdir()));
        out.PadToLba(udf.PartitionStart + udf.MirrorMetaDataFileStart);
        FLayout.WriteMetadataFileEntry(out, true);
        // The mirror holds the same structures; their addresses are relative to the metadata
        // partition, so they are written as if the mirror stood at the partition's start.
        out.SetLba(udf.PartitionStart + 1);
        WriteMetadata(out);
        out.SetLba(static_cast<std::uint32_t>(vol.VolumeSize));
        out.PadToLba(udf.RVDSLba);
        FLayout.WriteVolumeDescriptorSequence(out);
        // Anchors 256 sectors before the end (when the structures leave room) and in the last.
        const ImagePlacement& placed = FLayout.Placement();
        const std::uint32_t end = placed.TrailingStartLba + placed.TrailingSize;
        if (end - kUdfAnchorSector >= out.Lba()) {
            out.PadToLba(end - kUdfAnchorSector);
            FLayout.WriteAnchor(out);
        }
        out.PadToLba(end - 1);
        FLayout.WriteAnchor(out);
    }

private:
    static std::uint32_t RoundUpToUnit(std::uint32_t sectors) {
        return (sectors + kUdf250AllocationUnit - 1) / kUdf250AllocationUnit *
               kUdf250AllocationUnit;
    }

    void WriteMetadata(SectorOutput& out) {
        const TVolumeParameters& vol = FLayout.Volume();
        out.PadToLba(vol.Udf.RootDirectoryLba);
        FLayout.WriteFileSetDescriptor(out);
        FLayout.Write_Udf_FileSystem(out, FLayout.Tree().rootdir());
        out.PadToLba(vol.DataLba);
    }

    TUdfParameters& Udf() { return FLayout.Volume().Udf; }

    ImageLayout& FLayout;
    std::uint32_t FMetadataSectors = 0;
};

} // namespace

std::unique_ptr<FileSystemWriter> MakeUdf250Writer(ImageLayout& layout) {
    return std::make_unique<Udf250Writer>(layout);
}

} // namespace pelvor
