// A small builder of hand-made images for the reader tests: ISO 9660 and Joliet volume
// descriptors, path tables and directory records, and the UDF descriptors the reader follows
// (anchor, partition and logical volume descriptors, file set, file entries, identifiers).
// Nothing is checked: the point is to write exactly the damage a test needs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "storage/stream.h"
#include "storage_test_support.h"

namespace pelvor::test {

class CraftedImage {
public:
    static constexpr std::size_t kSector = 2048;

    explicit CraftedImage(std::uint32_t sectors) : FBytes(std::size_t{sectors} * kSector, 0) {}

    Bytes& bytes() { return FBytes; }
    std::uint8_t* At(std::uint32_t sector, std::size_t offset = 0) {
        return &FBytes[std::size_t{sector} * kSector + offset];
    }

    // ---- ISO 9660 / Joliet ----
    struct PathEntry {
        std::string Name; // raw bytes; empty for the root
        std::uint32_t Extent = 0;
        std::uint16_t Parent = 1;
    };
    struct Record {
        std::string Name; // raw bytes ("\0" and "\1" for the folder itself and its parent)
        std::uint32_t Extent = 0;
        std::uint32_t Size = 0;
        std::uint8_t Flags = 0; // 2: folder
    };

    // A primary (or Joliet supplementary) descriptor whose path table lies at PathTable.
    void VolumeDescriptor(std::uint32_t sector, bool joliet, std::uint32_t pathTable,
                          std::uint32_t pathTableSize, std::uint32_t rootExtent) {
        std::uint8_t* d = At(sector);
        d[0] = joliet ? 2 : 1;
        std::memcpy(d + 1, "CD001", 5);
        d[6] = 1;
        if (joliet) std::memcpy(d + 88, "%/E", 3);
        StoreLE32(d + 80, static_cast<std::uint32_t>(FBytes.size() / kSector));
        StoreLE32(d + 132, pathTableSize);
        StoreLE32(d + 140, pathTable);
        StoreRecord(d + 156, {std::string(1, '\0'), rootExtent, 2048, 2});
    }
    void Terminator(std::uint32_t sector) {
        std::uint8_t* d = At(sector);
        d[0] = 255;
        std::memcpy(d + 1, "CD001", 5);
        d[6] = 1;
    }
    // The little-endian path table; answers its size.
    std::uint32_t PathTable(std::uint32_t sector, const std::vector<PathEntry>& entries) {
        std::size_t pos = std::size_t{sector} * kSector;
        const std::size_t start = pos;
        for (const PathEntry& e : entries) {
            const std::string name = e.Name.empty() ? std::string(1, '\0') : e.Name;
            Grow(pos + 8 + name.size() + 1);
            FBytes[pos] = static_cast<std::uint8_t>(name.size());
            StoreLE32(&FBytes[pos + 2], e.Extent);
            StoreLE16(&FBytes[pos + 6], e.Parent);
            std::memcpy(&FBytes[pos + 8], name.data(), name.size());
            pos += 8 + name.size() + (name.size() & 1);
        }
        return static_cast<std::uint32_t>(pos - start);
    }
    // A directory table at Sector: "." (recording the table's Length), "..", then Records,
    // continuing in the next sector when one is full.
    void Directory(std::uint32_t sector, std::uint32_t length, const std::vector<Record>& records) {
        std::vector<Record> all{{std::string(1, '\0'), sector, length, 2},
                                {std::string(1, '\1'), sector, length, 2}};
        all.insert(all.end(), records.begin(), records.end());
        std::size_t pos = std::size_t{sector} * kSector;
        for (const Record& r : all) {
            const std::size_t size = RecordSize(r);
            if (pos % kSector + size > kSector) pos += kSector - pos % kSector;
            Grow(pos + size);
            StoreRecord(&FBytes[pos], r);
            pos += size;
        }
    }
    static std::string Utf16Be(const std::u16string& text) {
        std::string bytes;
        for (const char16_t c : text) {
            bytes += static_cast<char>(c >> 8);
            bytes += static_cast<char>(c & 0xFF);
        }
        return bytes;
    }

    // ---- UDF ----
    struct Ad {
        std::uint32_t Length = 0;
        std::uint32_t Block = 0;
        std::uint16_t Partition = 0;
        std::uint32_t Type = 0; // 0 recorded, 1 allocated only, 3 next descriptors
    };
    struct Identifier {
        std::u16string Name;
        std::uint32_t Block = 0;          // the entry's block in partition reference 0
        std::uint8_t Characteristics = 0; // 2 folder, 1 hidden
    };

    // The volume recognition sequence, the anchor at 256 and one descriptor sequence at 257
    // (partition descriptor, logical volume descriptor with one physical map, terminator).
    // Blocks of the partition are sectors from PartitionStart; the file set is block 0.
    void Udf(std::uint32_t partitionStart, std::uint32_t partitionLength) {
        FPartitionStart = partitionStart;
        for (const auto& [sector, id] :
             {std::pair{16u, "BEA01"}, std::pair{17u, "NSR02"}, std::pair{18u, "TEA01"}}) {
            std::uint8_t* d = At(sector);
            std::memcpy(d + 1, id, 5);
            d[6] = 1;
        }
        std::uint8_t* anchor = At(256);
        StoreLE16(anchor, 2);
        StoreLE32(anchor + 16, 4 * kSector);
        StoreLE32(anchor + 20, 257);
        std::uint8_t* partition = At(257);
        StoreLE16(partition, 5);
        StoreLE32(partition + 188, partitionStart);
        StoreLE32(partition + 192, partitionLength);
        std::uint8_t* lvd = At(258);
        StoreLE16(lvd, 6);
        StoreLE32(lvd + 212, 2048);
        StoreLE32(lvd + 248, 2048); // the file set at block 0 of reference 0
        MapCount(0);
        PhysicalMap();
        StoreLE16(At(259), 8);
    }
    void PhysicalMap() {
        std::uint8_t* m = NextMap(6);
        m[0] = 1;
        m[1] = 6;
    }
    // A metadata map over partition 0 whose file entry is at MetadataFile.
    void MetadataMap(std::uint32_t metadataFile) {
        std::uint8_t* m = NextMap(64);
        m[0] = 2;
        m[1] = 64;
        std::memcpy(m + 5, "*UDF Metadata Partition", 23);
        StoreLE32(m + 40, metadataFile);
        StoreLE32(m + 44, metadataFile);
    }
    void FileSet(std::uint32_t rootBlock, std::uint16_t rootPartition = 0) {
        std::uint8_t* f = Block(0);
        StoreLE16(f, 256);
        StoreLE32(f + 400, 2048);
        StoreLE32(f + 404, rootBlock);
        StoreLE16(f + 408, rootPartition);
    }
    // A file entry with long allocation descriptors.
    std::uint8_t* FileEntry(std::uint32_t block, bool folder, std::uint64_t length,
                            const std::vector<Ad>& ads) {
        std::uint8_t* e = Block(block);
        StoreLE16(e, 261);
        e[27] = folder ? 4 : 5;
        StoreLE16(e + 34, 1);
        StoreLE64(e + 56, length);
        StoreLE32(e + 172, static_cast<std::uint32_t>(ads.size() * 16));
        for (std::size_t i = 0; i < ads.size(); ++i)
            StoreLongAd(e + 176 + i * 16, ads[i]);
        return e;
    }
    // An allocation extent descriptor holding long descriptors.
    void AllocationExtent(std::uint32_t block, const std::vector<Ad>& ads) {
        std::uint8_t* e = Block(block);
        StoreLE16(e, 258);
        StoreLE32(e + 20, static_cast<std::uint32_t>(ads.size() * 16));
        for (std::size_t i = 0; i < ads.size(); ++i)
            StoreLongAd(e + 24 + i * 16, ads[i]);
    }
    // A folder: its entry at Block, its identifiers in the blocks that follow it.
    void Folder(std::uint32_t block, const std::vector<Identifier>& ids) {
        Bytes content;
        for (const Identifier& id : ids) {
            const std::size_t nameBytes = id.Name.empty() ? 0 : 1 + id.Name.size();
            std::size_t size = 38 + nameBytes;
            size += (4 - size % 4) % 4;
            const std::size_t at = content.size();
            content.resize(at + size, 0);
            std::uint8_t* f = &content[at];
            StoreLE16(f, 257);
            f[18] = id.Characteristics;
            f[19] = static_cast<std::uint8_t>(nameBytes);
            StoreLE32(f + 20, 2048);
            StoreLE32(f + 24, id.Block);
            if (nameBytes) {
                f[38] = 8;
                for (std::size_t i = 0; i < id.Name.size(); ++i)
                    f[39 + i] = static_cast<std::uint8_t>(id.Name[i]);
            }
        }
        Block(block + static_cast<std::uint32_t>(content.size() / kSector) + 1);
        if (!content.empty()) std::memcpy(Block(block + 1), content.data(), content.size());
        FileEntry(block, true, content.size(),
                  {{static_cast<std::uint32_t>(content.size()), block + 1}});
    }
    std::uint8_t* Block(std::uint32_t block) {
        Grow((std::size_t{FPartitionStart} + block + 1) * kSector);
        return At(FPartitionStart + block);
    }

private:
    static std::size_t RecordSize(const Record& r) {
        const std::size_t size = 33 + r.Name.size();
        return size + (size & 1);
    }
    static void StoreRecord(std::uint8_t* d, const Record& r) {
        d[0] = static_cast<std::uint8_t>(RecordSize(r));
        StoreLE32(d + 2, r.Extent);
        StoreBE32(d + 6, r.Extent);
        StoreLE32(d + 10, r.Size);
        StoreBE32(d + 14, r.Size);
        d[18] = 120; // 2020-01-01
        d[19] = 1;
        d[20] = 1;
        d[25] = r.Flags;
        StoreLE16(d + 28, 1);
        d[32] = static_cast<std::uint8_t>(r.Name.size());
        std::memcpy(d + 33, r.Name.data(), r.Name.size());
    }
    static void StoreLongAd(std::uint8_t* p, const Ad& ad) {
        StoreLE32(p, ad.Length | (ad.Type << 30));
        StoreLE32(p + 4, ad.Block);
        StoreLE16(p + 8, ad.Partition);
    }
    void Grow(std::size_t size) {
        if (FBytes.size() < size) FBytes.resize(size, 0);
    }
    void MapCount(std::uint32_t count) { StoreLE32(At(258, 268), count); }
    std::uint8_t* NextMap(std::uint8_t length) {
        std::uint8_t* lvd = At(258);
        const std::uint32_t count = LoadLE32(lvd + 268);
        StoreLE32(lvd + 268, count + 1);
        StoreLE32(lvd + 264, LoadLE32(lvd + 264) + length);
        std::uint8_t* m = lvd + 440 + FMapBytes;
        FMapBytes += length;
        return m;
    }

    Bytes FBytes;
    std::uint32_t FPartitionStart = 0;
    std::size_t FMapBytes = 0;
};

// A medium for the reader: the image, then zeros up to Size bytes (large media without the
// memory); it counts the bytes read from it.
class CraftedMedium : public MemoryStream {
public:
    CraftedMedium(Bytes head, std::int64_t size)
        : MemoryStream(std::move(head)),
          FSize(std::max<std::int64_t>(size, static_cast<std::int64_t>(data().size()))) {}

    std::int32_t Read(void* buffer, std::int32_t count) override {
        const std::int64_t position = MemoryStream::Seek(0, TSeekOrigin::soCurrent);
        std::int32_t got = 0;
        if (position >= static_cast<std::int64_t>(data().size())) {
            got = static_cast<std::int32_t>(std::clamp<std::int64_t>(FSize - position, 0, count));
            std::memset(buffer, 0, static_cast<std::size_t>(got));
            MemoryStream::Seek(position + got, TSeekOrigin::soBeginning);
        } else {
            got = MemoryStream::Read(buffer, count);
        }
        FBytesRead += static_cast<std::uint64_t>(std::max(got, 0));
        return got;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        if (origin == TSeekOrigin::soEnd)
            return MemoryStream::Seek(FSize + offset, TSeekOrigin::soBeginning);
        return MemoryStream::Seek(offset, origin);
    }
    std::int64_t GetSize() override { return FSize; }
    std::uint64_t BytesRead() const { return FBytesRead; }

private:
    std::int64_t FSize;
    std::uint64_t FBytesRead = 0;
};

} // namespace pelvor::test
