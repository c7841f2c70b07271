// The file systems of an image, each written by one writer with the same steps. The build
// walks the ordered list of writers once per step, first to place what each one needs
// (advancing the running sector), then to write it in the same order, so the output stays
// strictly sequential. A new file system is one more writer and one more row of the list.
//
// The steps, in image order: the volume descriptor in the ISO 9660 descriptor set; the
// volume structures after it; the tables; the directories; then the build places and copies
// the file data, and each writer completes what follows the data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pelvor {

class ImageLayout;
class SectorOutput;
class TImageTree;

class FileSystemWriter {
public:
    virtual ~FileSystemWriter() = default;

    // Placing: each step takes its sectors from Next on and moves Next past them.
    virtual void PlaceVolumeDescriptor(std::uint32_t& /*Next*/) {}
    virtual void PlaceVolumeStructures(std::uint32_t& /*Next*/) {}
    virtual void PlaceTables(std::uint32_t& /*Next*/) {}
    virtual void PlaceDirectories(std::uint32_t& /*Next*/) {}
    // DataEnd: the sector after the last file placed.
    virtual void PlaceAfterData(std::uint32_t /*DataEnd*/) {}

    // Writing, at the sectors placed.
    virtual void WriteVolumeDescriptor(SectorOutput& /*Out*/) {}
    virtual void WriteVolumeStructures(SectorOutput& /*Out*/) {}
    virtual void WriteTables(SectorOutput& /*Out*/) {}
    virtual void WriteDirectories(SectorOutput& /*Out*/) {}
    virtual void WriteAfterData(SectorOutput& /*Out*/) {}

    // The sectors the image keeps after the data for this file system, and one of them
    // written (false: it holds nothing, and zeros are written unless another writer fills it).
    virtual std::uint32_t TrailingSectors() const { return 0; }
    virtual bool WriteTrailingSector(SectorOutput& /*Out*/) { return false; }
};

using FileSystemWriterList = std::vector<std::unique_ptr<FileSystemWriter>>;

// The writers the tree's options ask for, in image order: ISO 9660, Joliet, the terminator
// of their descriptor set and UDF 1.02 to 2.01 (the bridge), or UDF 2.50/2.60 alone.
FileSystemWriterList MakeFileSystemWriters(ImageLayout& Layout, const TImageTree& Tree);

// The writers of the list (iso9660_writer.cpp, udf_bridge_writer.cpp, udf250_writer.cpp).
std::unique_ptr<FileSystemWriter> MakeIso9660Writer(ImageLayout& Layout, bool Joliet);
std::unique_ptr<FileSystemWriter> MakeDescriptorSetTerminatorWriter(ImageLayout& Layout);
std::unique_ptr<FileSystemWriter> MakeUdfBridgeWriter(ImageLayout& Layout);
std::unique_ptr<FileSystemWriter> MakeUdf250Writer(ImageLayout& Layout);

} // namespace pelvor
