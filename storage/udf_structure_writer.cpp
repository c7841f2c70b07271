// UDF directories and file entries of the image writer.
#include <set>
#include <stdexcept>
#include <vector>

#include "foundation/unicode_text.h"
#include "storage/image_layout.h"
#include "storage/udf_descriptors.h"

namespace pelvor {
namespace {

// Rounds up to whole sectors: 0 bytes take 0 sectors, 2048 take 1 and 2049 take 2.
std::uint32_t Sectors(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + kImageSectorSize - 1) / kImageSectorSize);
}

// The identifier a name is recorded as: shortened to what one identifier holds.
std::u16string Recorded(const std::u16string& name) {
    // The field is sized by the capped identifier length, so a longer name is cut while it is
    // encoded, and decoding gives back what survived. Callers compare the result with the name to
    // learn whether it is recorded unchanged.
    std::vector<std::uint8_t> field(UdfIdentifierLength(name));
    const std::size_t used = EncodeCs0(field, name);
    return DecodeCs0(std::span<const std::uint8_t>(field.data(), used));
}

// "stem~N.ext", the stem shortened until the whole is recorded as it is.
std::u16string Numbered(const std::u16string& name, int n) {
    const std::size_t dot = name.rfind(u'.');
    // A leading dot does not start an extension: with n = 1, ".profile" becomes ".profile~1",
    // while "film.iso" becomes "film~1.iso".
    const std::size_t stemEnd = dot == std::u16string::npos || dot == 0 ? name.size() : dot;
    std::u16string stem = name.substr(0, stemEnd);
    const std::u16string rest = Utf8ToUtf16("~" + std::to_string(n)) + name.substr(stemEnd);
    // Each round drops one code unit of the stem and tries the round trip again, so this loop
    // shortens neither the number nor the extension. It also ends when the stem is used up.
    while (!stem.empty() && Recorded(stem + rest) != stem + rest)
        stem.pop_back();
    return stem + rest;
}

} // namespace

// The result lists the files first and then the folders, both in list order. write_udf_directory
// walks the same order with one running index, so the two must change together.
std::vector<std::u16string> ImageLayout::UdfIdentifiers(const TDirEntry& dir) {
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < dir.FileCount(); ++i)
        names.push_back(dir.GetFileList(i).JolietName());
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        names.push_back(dir.GetDirList(i).JolietName());
    // Shortened names (and names whose invalid bytes became U+FFFD) can meet: a later one is
    // numbered, so that every entry of a folder keeps an identifier of its own. Names
    // recorded as they are keep them.
    std::vector<bool> kept(names.size(), false);
    std::set<std::u16string> taken;
    // Reserves the names that are recorded unchanged before a number is given out, so that a
    // shortened name earlier in the list cannot take one of them. Of two equal names the first is
    // kept; between a file and a folder that is the file.
    for (std::size_t i = 0; i < names.size(); ++i)
        kept[i] = Recorded(names[i]) == names[i] && taken.insert(names[i]).second;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kept[i]) continue;
        std::u16string unique = Recorded(names[i]);
        // The insert both tests and reserves, so the loop ends with the identifier already in the
        // set. A second "a.txt" fails once and becomes "a~1.txt".
        for (int n = 1; !taken.insert(unique).second; ++n)
            unique = Numbered(names[i], n);
        names[i] = unique;
    }
    return names;
}

// The length in bytes, not yet rounded to sectors: the nameless parent entry plus one entry for
// each file and folder. Allocation and writing both size the folder with it, so the tree must not
// change between the two.
std::uint32_t ImageLayout::Udf_directory_size(const TDirEntry& dir) {
    std::uint32_t size = static_cast<std::uint32_t>(FileIdentifierDescriptorLength(nullptr));
    for (const std::u16string& name : UdfIdentifiers(dir))
        size += static_cast<std::uint32_t>(FileIdentifierDescriptorLength(&name));
    return size;
}

// Hands out sectors in the order Write_Udf_FileSystem fills them and leaves lba behind the last
// one. A folder at 100 whose identifiers fit one sector and which holds two files gets its entry
// at 100, identifiers at 101, file entries at 102 and 103, and its first sub-folder at 104. The
// answer includes all sub-folders.
std::uint32_t ImageLayout::ComputeUdfDirectoryAllocation(const TDirEntry& dir, std::uint32_t& lba) {
    const std::uint32_t start = lba;
    FPlacement.Folder(dir).UdfFileEntrySector = lba;
    lba += 1 + Sectors(Udf_directory_size(dir));
    for (std::int32_t i = 0; i < dir.FileCount(); ++i)
        FPlacement.File(dir.GetFileList(i)).UdfFileEntrySector = lba++;
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        ComputeUdfDirectoryAllocation(dir.GetDirList(i), lba);
    return lba - start;
}

std::int64_t ImageLayout::UniqueId(const TBaseEntry& entry) const {
    return entry.IsDirectory() ? FPlacement.Folder(static_cast<const TDirEntry&>(entry)).UniqueId
                               : FPlacement.File(static_cast<const TFileEntry&>(entry)).UniqueId;
}

void ImageLayout::write_udf_directory(SectorOutput& out, const TDirEntry& dir) {
    const TUdfParameters& udf = Volume().Udf;
    const std::uint32_t sector = FPlacement.Folder(dir).UdfFileEntrySector;
    const TUDF_Revision revision = FTree.UDF_Rev;
    // The origin of the block addresses recorded below, so absolute sectors have it subtracted
    // before they go into a descriptor.
    const std::uint32_t base = udf.RootDirectoryLba;
    const std::uint32_t size = Udf_directory_size(dir);

    std::vector<std::uint8_t> entry(kImageSectorSize, 0);
    UdfFileEntryParams fe;
    fe.UniqueId = static_cast<std::uint64_t>(UniqueId(dir));
    // One link for the identifier that names this folder and one for the parent entry inside each
    // sub-folder.
    fe.LinkCount = static_cast<std::uint16_t>(dir.DirCount() + 1);
    fe.FileType = UdfFileType::Directory;
    fe.Times = dir.Time();
    fe.InformationLength = size;
    fe.FirstDataSector = sector + 1 - base;
    BuildFileEntry(entry, revision, sector - base, fe);
    out.WriteSectors(entry);

    // Identifiers run on across sector boundaries; each is tagged with the sector it starts in.
    std::vector<std::uint8_t> identifiers(
        static_cast<std::size_t>(Sectors(size)) * kImageSectorSize, 0);
    std::size_t position = 0;
    const auto add = [&](const TBaseEntry& target, std::uint32_t icb, bool directory,
                         const std::u16string* name) {
        UdfFileIdentifierParams fid;
        fid.UniqueId = static_cast<std::uint32_t>(UniqueId(target));
        fid.IcbLocation = icb - base;
        fid.Directory = directory;
        fid.Name = name;
        const auto location =
            static_cast<std::uint32_t>(sector + 1 + position / kImageSectorSize - base);
        // An identifier of 48 bytes at position 2040 is tagged with the first content sector
        // although it ends in the second; the next one, at 2088, is tagged with the second. The
        // buffer holds them because Udf_directory_size counted the same names.
        position += BuildFileIdentifierDescriptor(
            std::span<std::uint8_t>(identifiers).subspan(position), revision, location, fid);
    };
    // The parent entry first; the root names itself.
    const TDirEntry& parent = dir.ParentDir() ? *dir.ParentDir() : dir;
    add(parent, FPlacement.Folder(parent).UdfFileEntrySector, true, nullptr);
    const std::vector<std::u16string> names = UdfIdentifiers(dir);
    std::size_t next = 0;
    for (std::int32_t i = 0; i < dir.FileCount(); ++i) {
        const TFileEntry& file = dir.GetFileList(i);
        add(file, FPlacement.File(file).UdfFileEntrySector, false, &names[next++]);
    }
    for (std::int32_t i = 0; i < dir.DirCount(); ++i) {
        const TDirEntry& sub = dir.GetDirList(i);
        add(sub, FPlacement.Folder(sub).UdfFileEntrySector, true, &names[next++]);
    }
    out.WriteSectors(identifiers);
}

void ImageLayout::WriteUdfFileEntry(SectorOutput& out, const TFileEntry& file) {
    const TUdfParameters& udf = Volume().Udf;
    const FilePlacement& placed = FPlacement.File(file);
    std::vector<std::uint8_t> entry(kImageSectorSize, 0);
    UdfFileEntryParams fe;
    fe.UniqueId = static_cast<std::uint64_t>(placed.UniqueId);
    fe.FileType = file.IsAvStream() ? UdfFileType::RealTimeFile : UdfFileType::File;
    fe.Times = file.Time();
    fe.InformationLength = static_cast<std::uint64_t>(file.Size());
    // File data is addressed from the start of the partition, while the entry's own location below
    // counts from RootDirectoryLba. An empty file has no data to point at and records 0.
    fe.FirstDataSector = file.Size() > 0 ? placed.StartLba - udf.PartitionStart : 0;
    if (BuildFileEntry(entry, FTree.UDF_Rev, placed.UdfFileEntrySector - udf.RootDirectoryLba,
                       fe) == 0)
        throw std::runtime_error("File \"" + file.OriginalFilePath() +
                                 "\" is too large for one UDF file entry");
    out.WriteSectors(entry);
}

// Must keep the order of ComputeUdfDirectoryAllocation: folder, its file entries, then the
// sub-folders. The sectors are written one after another, so another order would put entries where
// no identifier points.
void ImageLayout::Write_Udf_FileSystem(SectorOutput& out, const TDirEntry& dir) {
    write_udf_directory(out, dir);
    for (std::int32_t i = 0; i < dir.FileCount(); ++i)
        WriteUdfFileEntry(out, dir.GetFileList(i));
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        Write_Udf_FileSystem(out, dir.GetDirList(i));
}

void ImageLayout::WriteFileSetDescriptor(SectorOutput& out) {
    const TUdfParameters& udf = Volume().Udf;
    std::vector<std::uint8_t> sector(kImageSectorSize, 0);
    UdfFileSetParams p;
    p.Bias = udf.TimeBiais;
    p.Recording = udf.RecordingDateTime;
    p.RootDirectoryLocation =
        FPlacement.Folder(FTree.rootdir()).UdfFileEntrySector - udf.RootDirectoryLba;
    p.LogicalVolumeId = Utf8ToUtf16(udf.VolumeId);
    // The location is the sector about to be written, so it has to be taken before WriteSectors.
    BuildFileSetDescriptor(sector, FTree.UDF_Rev, out.Lba() - udf.RootDirectoryLba, p);
    out.WriteSectors(sector);
    if (!FTree.LastSession) return;
    std::vector<std::uint8_t> terminator(kImageSectorSize, 0);
    BuildTerminatingDescriptor(terminator, FTree.UDF_Rev, out.Lba() - udf.RootDirectoryLba);
    out.WriteSectors(terminator);
}

void ImageLayout::WriteMetadataFileEntry(SectorOutput& out, bool mirror) {
    const TUdfParameters& udf = Volume().Udf;
    const std::uint32_t start = mirror ? udf.MirrorMetaDataFileStart : udf.MetaDataFileStart;
    std::vector<std::uint8_t> entry(kImageSectorSize, 0);
    UdfFileEntryParams fe;
    fe.FileType = mirror ? UdfFileType::MetadataMirror : UdfFileType::MetadataMain;
    fe.Times.Biais = udf.TimeBiais;
    fe.Times.All(udf.RecordingDateTime);
    // Widened before the multiplication, since 2097152 sectors are already 4 GiB and would wrap in
    // 32 bits.
    fe.InformationLength = static_cast<std::uint64_t>(udf.MetaDataFileSize) * kImageSectorSize;
    // The content starts 32 sectors after its entry, so the layout has to keep that distance. The
    // entry's location is start itself, without RootDirectoryLba subtracted.
    fe.FirstDataSector = start + 32;
    BuildFileEntry(entry, FTree.UDF_Rev, start, fe);
    out.WriteSectors(entry);
}

} // namespace pelvor
