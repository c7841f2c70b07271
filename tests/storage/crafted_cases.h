// The crafted images of the reader tests, each the smallest layout that shows one way a
// damaged or hostile medium can go wrong. The fuzz corpus takes them as seeds too.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "crafted_image.h"
#include "foundation/unicode_text.h"

namespace pelvor::test::crafted {

using Record = CraftedImage::Record;
using Id = CraftedImage::Identifier;

inline constexpr std::uint8_t kFolder = 2;
inline constexpr std::uint8_t kHidden = 1;

// An ISO 9660 volume (with Joliet names when asked): descriptors at 16, path table at 19.
inline CraftedImage IsoVolume(bool joliet, const std::vector<CraftedImage::PathEntry>& folders,
                              std::uint32_t sectors = 64) {
    CraftedImage image(sectors);
    const std::uint32_t size = image.PathTable(19, folders);
    image.VolumeDescriptor(16, false, 19, size, folders.front().Extent);
    if (joliet) image.VolumeDescriptor(17, true, 19, size, folders.front().Extent);
    image.Terminator(joliet ? 18 : 17);
    return image;
}

// A UDF volume whose partition starts at 300: root folder entry at block 1.
inline CraftedImage UdfVolume(std::uint32_t partitionLength = 4000) {
    CraftedImage image(300);
    image.Udf(300, partitionLength);
    image.FileSet(1);
    return image;
}

inline void SmallFile(CraftedImage& image, std::uint32_t block) {
    image.FileEntry(block, false, 5, {{5, block + 1}});
    std::memcpy(image.Block(block + 1), "hello", 5);
}

struct Crafted {
    Bytes Image;
    std::int64_t Size = 0; // the medium's size, zeros past the image; 0: the image's own
};

inline Crafted CaseOnlyFoldersJoliet() {
    const std::u16string names[] = {u"Dir", u"dir", u"DIR"};
    std::vector<CraftedImage::PathEntry> folders{{"", 20, 1}};
    std::vector<Record> root;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::string name = CraftedImage::Utf16Be(names[i]);
        folders.push_back({name, 21 + i, 1});
        root.push_back({name, 21 + i, 2048, kFolder});
    }
    CraftedImage image = IsoVolume(true, folders);
    image.Directory(20, 2048, root);
    for (std::uint32_t i = 0; i < 3; ++i)
        image.Directory(21 + i, 2048, {{CraftedImage::Utf16Be(u"x.txt;1"), 30, 5}});
    return {image.bytes()};
}

inline Crafted CaseOnlyFoldersUdf() {
    CraftedImage image = UdfVolume();
    image.Folder(1, {{u"Dir", 10, kFolder}, {u"dir", 20, kFolder}, {u"DIR", 30, kFolder}});
    for (const std::uint32_t block : {10u, 20u, 30u}) {
        image.Folder(block, {{u"x.txt", block + 5}});
        SmallFile(image, block + 5);
    }
    return {image.bytes()};
}

// 65,536 sub-folders of the root, each with an empty table of its own past the image.
inline Crafted ManySiblingFolders() {
    constexpr std::uint32_t kFolders = 65536, kFirstTable = 1000;
    // The path table fills sectors 19 to 467.
    std::vector<CraftedImage::PathEntry> folders{{"", 590, 1}};
    for (std::uint32_t i = 0; i < kFolders; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "D%05u", i);
        folders.push_back({name, kFirstTable + i, 1});
    }
    CraftedImage image = IsoVolume(false, folders, 600);
    image.Directory(590, 2048, {});
    return {image.bytes(), std::int64_t{kFirstTable + kFolders} * 2048};
}

inline Crafted ParentListedLater() {
    CraftedImage image = IsoVolume(false, {{"", 20, 1}, {"LATE", 21, 3}, {"EARLY", 22, 1}});
    for (const std::uint32_t sector : {20u, 21u, 22u})
        image.Directory(sector, 2048, {});
    return {image.bytes()};
}

inline Crafted IsoExtentAtHoleMarker() {
    CraftedImage image = IsoVolume(false, {{"", 20, 1}});
    image.Directory(20, 2048, {{"BIG.BIN;1", 0xFFFFFFFF, 0xFFFFF800}, {"OK.TXT;1", 30, 5}});
    return {image.bytes()};
}

// Folder tables that start one sector apart inside one long table: each would list the files
// of every sector after its start again.
inline Crafted OverlappingTables() {
    constexpr std::uint32_t kFirst = 40, kSectors = 400, kFolders = 200;
    std::vector<CraftedImage::PathEntry> folders{{"", 20, 1}};
    for (std::uint32_t i = 0; i < kFolders; ++i)
        folders.push_back({"F" + std::to_string(i), kFirst + i, 1});
    CraftedImage image = IsoVolume(false, folders, kFirst + kSectors);
    image.Directory(20, 2048, {});
    int file = 0;
    for (std::uint32_t sector = kFirst; sector < kFirst + kSectors; ++sector) {
        // Every sector starts with a folder record claiming the rest of the area as its table.
        std::vector<Record> records;
        for (int i = 0; i < 40; ++i)
            records.push_back({"N" + std::to_string(file++) + ";1", 30, 5});
        image.Directory(sector, (kFirst + kSectors - sector) * 2048, records);
    }
    return {image.bytes()};
}

inline Crafted UdfPartitionWrapsToHoleMarker() {
    CraftedImage image = UdfVolume(0xFFFFFFFF);
    image.Folder(1, {{u"wrap.bin", 10}, {u"ok.txt", 20}});
    image.FileEntry(10, false, 0xFFFFF800, {{0x3FFFF800, 0xFFFFFFFF - 300}});
    SmallFile(image, 20);
    return {image.bytes()};
}

inline Crafted UdfLengthBeyondExtents() {
    CraftedImage image = UdfVolume();
    image.Folder(1, {{u"huge.bin", 10}, {u"big.bin", 20}, {u"ok.txt", 30}});
    image.FileEntry(10, false, (1ull << 63) - 5, {{2048, 11}});
    image.FileEntry(20, false, 1ull << 62, {{2048, 21}});
    SmallFile(image, 30);
    return {image.bytes()};
}

inline Crafted UdfMetadataMapNamingItself() {
    CraftedImage image = UdfVolume();
    image.MetadataMap(50);
    image.FileSet(1, 1);
    // The metadata file's one extent lies in the metadata partition it makes.
    image.FileEntry(50, false, 2048 * 10, {{2048 * 10, 0, 1}});
    image.Folder(60, {});
    return {image.bytes()};
}

inline Crafted UdfDamageBelowRoot() {
    CraftedImage image = UdfVolume(100);
    image.Folder(1, {{u"sub", 10, kFolder}, {u"a.txt", 20}});
    image.FileEntry(10, true, 2048, {{2048, 5000}});
    SmallFile(image, 20);
    return {image.bytes()};
}

// 1,000 folders of 200 MiB, all of it unrecorded.
inline Crafted UdfUnrecordedFolders() {
    CraftedImage image = UdfVolume();
    std::vector<Id> ids;
    for (std::uint32_t i = 0; i < 1000; ++i)
        ids.push_back({u"f" + Utf8ToUtf16(std::to_string(i)), 100 + i, kFolder});
    image.Folder(1, ids);
    for (std::uint32_t i = 0; i < 1000; ++i)
        image.FileEntry(100 + i, true, 200u << 20, {{200u << 20, 0, 0, 1}});
    return {image.bytes()};
}

// 1,000 files whose descriptors continue in a block that continues in itself.
inline Crafted UdfAllocationLoops() {
    CraftedImage image = UdfVolume();
    std::vector<Id> ids;
    for (std::uint32_t i = 0; i < 1000; ++i)
        ids.push_back({u"f" + Utf8ToUtf16(std::to_string(i)), 100 + i});
    image.Folder(1, ids);
    image.AllocationExtent(90, {{2048, 90, 0, 3}});
    for (std::uint32_t i = 0; i < 1000; ++i)
        image.FileEntry(100 + i, false, 2048, {{2048, 90, 0, 3}});
    return {image.bytes()};
}

inline Crafted UdfHiddenEntries() {
    CraftedImage image = UdfVolume();
    image.Folder(1, {{u"Non-Allocatable Space", 10, kHidden},
                     {u"secret.txt", 20, kHidden},
                     {u"plain.txt", 30}});
    for (const std::uint32_t block : {10u, 20u, 30u})
        SmallFile(image, block);
    return {image.bytes()};
}

inline Crafted UdfCentisecondsOutOfRange() {
    CraftedImage image = UdfVolume();
    image.Folder(1, {{u"t.txt", 10}});
    SmallFile(image, 10);
    std::uint8_t* modified = image.Block(10) + 84;
    const std::uint8_t stamp[12] = {0, 0, 0xE4, 0x07, 1, 1, 12, 0, 0, 200, 0, 0};
    std::memcpy(modified, stamp, sizeof stamp);
    return {image.bytes()};
}

// Every image by name, for the fuzz corpus.
inline const std::vector<std::pair<const char*, std::function<Crafted()>>>& AllImages() {
    static const std::vector<std::pair<const char*, std::function<Crafted()>>> images = {
        {"case-only-folders-joliet", CaseOnlyFoldersJoliet},
        {"case-only-folders-udf", CaseOnlyFoldersUdf},
        {"many-sibling-folders", ManySiblingFolders},
        {"parent-listed-later", ParentListedLater},
        {"iso-extent-at-hole-marker", IsoExtentAtHoleMarker},
        {"overlapping-tables", OverlappingTables},
        {"udf-partition-wraps", UdfPartitionWrapsToHoleMarker},
        {"udf-length-beyond-extents", UdfLengthBeyondExtents},
        {"udf-metadata-map-naming-itself", UdfMetadataMapNamingItself},
        {"udf-damage-below-root", UdfDamageBelowRoot},
        {"udf-unrecorded-folders", UdfUnrecordedFolders},
        {"udf-allocation-loops", UdfAllocationLoops},
        {"udf-hidden-entries", UdfHiddenEntries},
        {"udf-centiseconds-out-of-range", UdfCentisecondsOutOfRange},
    };
    return images;
}

} // namespace pelvor::test::crafted
