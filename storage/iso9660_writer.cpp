// The ISO 9660 and Joliet file systems of the bridge image, and the terminator of their
// volume descriptor set. The tables themselves are built in iso_structure_writer.cpp.
#include "storage/file_system_writer.h"
#include "storage/image_layout.h"

namespace pelvor {
namespace {

// Gives every entry of the tree an identifier of its own within its folder, before the path
// table records the folders' identifiers.
void MakeNamesUnique(ImageLayout& layout, const TDirEntry& dir, bool joliet) {
    layout.SortRecords(dir, joliet);
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        MakeNamesUnique(layout, dir.GetDirList(i), joliet);
}

class Iso9660Writer : public FileSystemWriter {
public:
    Iso9660Writer(ImageLayout& layout, bool joliet) : FLayout(layout), FJoliet(joliet) {}

    void PlaceVolumeDescriptor(std::uint32_t& next) override { Parameters().VDLba = next++; }

    void PlaceTables(std::uint32_t& next) override {
        MakeNamesUnique(FLayout, Root(), FJoliet);
        TIsoParameters& p = Parameters();
        p.PathTablesSize = FLayout.IsoPathTableSize(FJoliet);
        const std::uint32_t sectors = (p.PathTablesSize + kImageSectorSize - 1) / kImageSectorSize;
        p.LPathTableLba = next;
        p.MPathTableLba = next + sectors;
        next += 2 * sectors;
    }

    void PlaceDirectories(std::uint32_t& next) override {
        TIsoParameters& p = Parameters();
        p.DRTLba = next;
        p.DRTAllocation = FLayout.ComputeIsoDirectoryTableAllocation(Root(), FJoliet, next);
    }

    void WriteVolumeDescriptor(SectorOutput& out) override {
        FLayout.WriteIsoVolumeDescriptor(out, FJoliet);
    }
    void WriteTables(SectorOutput& out) override { FLayout.WritePathTables(out, FJoliet); }
    void WriteDirectories(SectorOutput& out) override {
        FLayout.WriteIsoDirectoryTable(out, Root(), FJoliet);
    }

    std::uint32_t TrailingSectors() const override { return kTrailingSectorsWithoutUdf; }

private:
    TIsoParameters& Parameters() {
        TVolumeParameters& vol = FLayout.Volume();
        return FJoliet ? vol.Joliet : vol.Iso;
    }
    const TDirEntry& Root() const { return FLayout.Tree().rootdir(); }

    ImageLayout& FLayout;
    const bool FJoliet;
};

// Closes the descriptor set; it stands in every bridge image, with or without ISO 9660.
class DescriptorSetTerminatorWriter : public FileSystemWriter {
public:
    explicit DescriptorSetTerminatorWriter(ImageLayout& layout) : FLayout(layout) {}

    void PlaceVolumeDescriptor(std::uint32_t& next) override { ++next; }
    void WriteVolumeDescriptor(SectorOutput& out) override {
        FLayout.WriteDescriptorSetTerminator(out);
    }
    std::uint32_t TrailingSectors() const override { return kTrailingSectorsWithoutUdf; }

private:
    ImageLayout& FLayout;
};

} // namespace

std::unique_ptr<FileSystemWriter> MakeIso9660Writer(ImageLayout& layout, bool joliet) {
    return std::make_unique<Iso9660Writer>(layout, joliet);
}

std::unique_ptr<FileSystemWriter> MakeDescriptorSetTerminatorWriter(ImageLayout& layout) {
    return std::make_unique<DescriptorSetTerminatorWriter>(layout);
}

} // namespace pelvor
