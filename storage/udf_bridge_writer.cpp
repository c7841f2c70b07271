// UDF 1.02 to 2.01 in the bridge image: its volume structures at fixed sectors after the
// ISO 9660 descriptor set, its file system after the ISO 9660 and Joliet tables, and anchors
// in the sectors after the data.
#include "storage/file_system_writer.h"
#include "storage/image_layout.h"

namespace pelvor {
namespace {

// Places and writes the UDF side of a bridge image through the shared ImageLayout. The Place calls
// come first and in order: the first two move the running sector `next` past what they reserve,
// and the last one closes the partition at the end of the data. The Write calls then work from the
// addresses kept in the volume's UDF parameters, so they depend on the placement being complete.
class UdfBridgeWriter : public FileSystemWriter {
public:
    explicit UdfBridgeWriter(ImageLayout& layout) : FLayout(layout) {}

    void PlaceVolumeStructures(std::uint32_t& next) override {
        TImageTree& tree = FLayout.Tree();
        const std::uint32_t session = tree.NewSessionStartLba();
        TUdfParameters& udf = Udf();
        udf.Revision = tree.UDF_Rev;
        udf.RecordingDateTime = FLayout.BuildTime();
        udf.TimeBiais = -TimeZoneBiasMinutes;
        udf.FileCount = static_cast<std::uint32_t>(tree.TotalFilecount());
        udf.DirCount = static_cast<std::uint32_t>(tree.TotalDirCount() + 1);
        // The recognition sequence takes the sector handed in; the other structures stand at fixed
        // distances from the session start, and `next` jumps just past the anchor.
        udf.BVRSLba = next;
        udf.MVDSLba = session + kUdfMainSequenceSector;
        udf.RVDSLba = session + kUdfReserveSequenceSector;
        udf.LVISLba = session + kUdfIntegritySector;
        udf.AnchorLba = session + kUdfAnchorSector;
        next = udf.AnchorLba + 1;
    }

    void PlaceDirectories(std::uint32_t& next) override {
        TUdfParameters& udf = Udf();
        udf.RootDirectoryLba = udf.PartitionStart = next;
        next += FLayout.Tree().LastSession ? 2 : 1; // the file set descriptor, its terminator
        udf.FileSystemAllocation =
            FLayout.ComputeUdfDirectoryAllocation(FLayout.Tree().rootdir(), next);
    }

    void PlaceAfterData(std::uint32_t dataEnd) override {
        // Needs the start set by PlaceDirectories: a start of 600 and a data end of 5000 give 4400
        // sectors. The anchors after the data stay outside the partition.
        Udf().PartitionSize = dataEnd - Udf().PartitionStart;
    }

    void WriteVolumeStructures(SectorOutput& out) override {
        FLayout.WriteUdfVolumeStructures(out);
    }
    void WriteDirectories(SectorOutput& out) override {
        FLayout.WriteFileSetDescriptor(out);
        FLayout.Write_Udf_FileSystem(out, FLayout.Tree().rootdir());
    }

    std::uint32_t TrailingSectors() const override { return kTrailingSectorsWithUdf; }
    bool WriteTrailingSector(SectorOutput& out) override {
        FLayout.WriteAnchor(out);
        return true;
    }

private:
    TUdfParameters& Udf() { return FLayout.Volume().Udf; }

    ImageLayout& FLayout;
};

} // namespace

std::unique_ptr<FileSystemWriter> MakeUdfBridgeWriter(ImageLayout& layout) {
    return std::make_unique<UdfBridgeWriter>(layout);
}

} // namespace pelvor
