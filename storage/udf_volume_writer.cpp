// The UDF volume structures of an image: the recognition sequence, the volume descriptor
// sequences, the integrity sequence and the anchors.
#include <array>
#include <filesystem>
#include <vector>

#include "foundation/unicode_text.h"
#include "storage/image_layout.h"
#include "storage/udf_descriptors.h"

namespace pelvor {
namespace {

// The application identifier of the UDF primary volume descriptor: the running program's
// file name.
const std::string& UdfApplicationId() {
    // The lambda runs once, on the first call, and later calls return the same string. Passing an
    // error_code makes a failed link read fall back to "pelvor" instead of throwing.
    static const std::string id = [] {
        std::error_code error;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string("pelvor") : exe.filename().string();
    }();
    return id;
}

// Shortens the conversion of the UTF-8 volume names, which the descriptor parameters take as
// UTF-16.
std::u16string U16(const std::string& text) {
    return Utf8ToUtf16(text);
}

} // namespace

void ImageLayout::WriteVolumeRecognitionSequence(SectorOutput& out) {
    const bool nsr3 = FTree.UDF_Rev >= UDF_200;
    // Each identifier gets a sector of its own: byte 0 stays zero, the five characters fill bytes
    // 1 to 5 and byte 6 holds the version, 1. Revisions from UDF_200 up use NSR03, earlier ones
    // NSR02.
    for (const char* id : {"BEA01", nsr3 ? "NSR03" : "NSR02", "TEA01"}) {
        std::array<std::uint8_t, kImageSectorSize> sector{};
        std::copy_n(id, 5, sector.begin() + 1);
        sector[6] = 1;
        out.WriteSectors(sector);
    }
}

// Builds six descriptors in memory, one per sector, and writes them together. Sequence numbers 0
// to 4 follow the sector order, and the terminating descriptor closes the run.
void ImageLayout::WriteVolumeDescriptorSequence(SectorOutput& out) {
    const TUdfParameters& udf = Volume().Udf;
    const TUDF_Revision rev = FTree.UDF_Rev;
    std::vector<std::uint8_t> s(6 * kImageSectorSize, 0);
    const auto at = [&](int k) {
        return std::span<std::uint8_t>(s).subspan(k * kImageSectorSize, kImageSectorSize);
    };
    // Taken before anything is written, because each descriptor is given its own address: with
    // first at 32, the logical volume descriptor in slot 3 gets 35. The main and reserve copies
    // therefore differ in their recorded locations, so one buffer cannot serve both.
    const std::uint32_t first = out.Lba();
    UdfPrimaryVolumeParams pvd;
    pvd.SequenceNumber = 0;
    pvd.ApplicationId = UdfApplicationId();
    pvd.Bias = udf.TimeBiais;
    pvd.Recording = udf.RecordingDateTime;
    pvd.VolumeSetId = U16(udf.VolumeSetId);
    pvd.VolumeId = U16(udf.VolumeId);
    BuildPrimaryVolumeDescriptor(at(0), rev, first, pvd);
    BuildImplementationUseVolumeDescriptor(at(1), rev, first + 1, 1, U16(udf.VolumeId));
    BuildPartitionDescriptor(at(2), rev, first + 2, 2, udf.PartitionStart, udf.PartitionSize);
    UdfLogicalVolumeParams lvd;
    lvd.SequenceNumber = 3;
    lvd.FileSetSectors = FTree.LastSession ? 2 : 1;
    lvd.FileSetLocation = 0;
    lvd.MetadataFileLocation = udf.MetaDataFileStart;
    lvd.MetadataMirrorFileLocation = udf.MirrorMetaDataFileStart;
    lvd.IntegritySequenceLocation = udf.LVISLba;
    lvd.LogicalVolumeId = U16(udf.VolumeId);
    BuildLogicalVolumeDescriptor(at(3), rev, first + 3, lvd);
    BuildUnallocatedSpaceDescriptor(at(4), rev, first + 4, 4);
    BuildTerminatingDescriptor(at(5), rev, first + 5);
    out.WriteSectors(s);
}

void ImageLayout::WriteIntegritySequence(SectorOutput& out) {
    const TUdfParameters& udf = Volume().Udf;
    std::vector<std::uint8_t> s(2 * kImageSectorSize, 0);
    // The physical partition comes first, and a size for the metadata partition is added only for
    // revisions that have one.
    std::vector<std::uint32_t> sizes{udf.PartitionSize};
    if (UdfTraits(FTree.UDF_Rev).MetadataPartition) sizes.push_back(udf.MetaDataFileSize);
    UdfIntegrityParams p;
    p.Bias = udf.TimeBiais;
    p.Recording = udf.RecordingDateTime;
    p.PartitionSizes = sizes;
    p.DirectoryCount = udf.DirCount;
    p.FileCount = udf.FileCount;
    p.NextUniqueId = static_cast<std::uint64_t>(udf.MaxUniqueId);
    // The integrity descriptor takes this sector and its terminator the next, so the address must
    // be read before the write.
    const std::uint32_t first = out.Lba();
    BuildLogicalVolumeIntegrityDescriptor(std::span<std::uint8_t>(s).first(kImageSectorSize),
                                          FTree.UDF_Rev, first, p);
    BuildTerminatingDescriptor(std::span<std::uint8_t>(s).subspan(kImageSectorSize), FTree.UDF_Rev,
                               first + 1);
    out.WriteSectors(s);
}

void ImageLayout::WriteAnchor(SectorOutput& out) {
    const TUdfParameters& udf = Volume().Udf;
    std::array<std::uint8_t, kImageSectorSize> sector{};
    // The anchor holds the addresses of both descriptor sequences, so a reader can turn to the
    // reserve one if the main one is unreadable.
    BuildAnchorVolumeDescriptorPointer(sector, FTree.UDF_Rev, out.Lba(), udf.MVDSLba, udf.RVDSLba);
    out.WriteSectors(sector);
}

// Output runs forward, so the layout must have assigned these addresses in ascending order with
// room for each structure: three sectors for recognition, six for each descriptor sequence, two
// for integrity. With BVRSLba at 16, recognition fills 16 to 18 and MVDSLba cannot be below 19.
void ImageLayout::WriteUdfVolumeStructures(SectorOutput& out) {
    const TUdfParameters& udf = Volume().Udf;
    out.PadToLba(udf.BVRSLba);
    WriteVolumeRecognitionSequence(out);
    out.PadToLba(udf.MVDSLba);
    WriteVolumeDescriptorSequence(out);
    out.PadToLba(udf.RVDSLba);
    WriteVolumeDescriptorSequence(out);
    out.PadToLba(udf.LVISLba);
    WriteIntegritySequence(out);
    out.PadToLba(udf.AnchorLba);
    WriteAnchor(out);
}

} // namespace pelvor
