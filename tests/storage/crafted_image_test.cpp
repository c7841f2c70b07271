// Hand-made images that a hostile or damaged medium could hold: each one is read back and must
// give the listing the medium really holds, or a clear error, and never cost more than a fixed
// multiple of the medium's size in bytes read and entries made.
#include <gtest/gtest.h>

#include <functional>

#include "crafted_image.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"

namespace pelvor {
namespace {

using namespace test;
using Record = CraftedImage::Record;
using Id = CraftedImage::Identifier;

constexpr std::uint8_t kFolder = 2;
constexpr std::uint8_t kHidden = 1;

// An ISO 9660 volume (with Joliet names when asked): descriptors at 16, path table at 19.
CraftedImage IsoVolume(bool joliet, const std::vector<CraftedImage::PathEntry>& folders,
                       std::uint32_t sectors = 64) {
    CraftedImage image(sectors);
    const std::uint32_t size = image.PathTable(19, folders);
    image.VolumeDescriptor(16, false, 19, size, folders.front().Extent);
    if (joliet) image.VolumeDescriptor(17, true, 19, size, folders.front().Extent);
    image.Terminator(joliet ? 18 : 17);
    return image;
}

// A UDF volume whose partition starts at 300: root folder entry at block 1.
CraftedImage UdfVolume(std::uint32_t partitionLength = 4000) {
    CraftedImage image(300);
    image.Udf(300, partitionLength);
    image.FileSet(1);
    return image;
}

void SmallFile(CraftedImage& image, std::uint32_t block) {
    image.FileEntry(block, false, 5, {{5, block + 1}});
    std::memcpy(image.Block(block + 1), "hello", 5);
}

struct Crafted {
    Bytes Image;
    std::int64_t Size = 0; // the medium's size, zeros past the image; 0: the image's own
};

struct Case {
    const char* Name;
    std::function<Crafted()> Make;
    bool ReadOk;
    const char* LogHas; // empty: nothing in particular
    std::function<void(const TImageTree&)> Check;
};

std::vector<std::u16string> SubFolderNames(const TDirEntry& dir) {
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        names.push_back(dir.GetDirList(i).JolietName());
    return names;
}

void ExpectThreeCaseOnlyFolders(const TImageTree& tree) {
    EXPECT_EQ(SubFolderNames(tree.rootdir()),
              (std::vector<std::u16string>{u"Dir", u"dir", u"DIR"}));
    for (std::int32_t i = 0; i < tree.rootdir().DirCount(); ++i)
        EXPECT_EQ(tree.rootdir().GetDirList(i).FileCount(), 1);
}

Crafted CaseOnlyFoldersJoliet() {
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

Crafted CaseOnlyFoldersUdf() {
    CraftedImage image = UdfVolume();
    image.Folder(1, {{u"Dir", 10, kFolder}, {u"dir", 20, kFolder}, {u"DIR", 30, kFolder}});
    for (const std::uint32_t block : {10u, 20u, 30u}) {
        image.Folder(block, {{u"x.txt", block + 5}});
        SmallFile(image, block + 5);
    }
    return {image.bytes()};
}

// 65,536 sub-folders of the root, each with an empty table of its own past the image.
Crafted ManySiblingFolders() {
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

Crafted ParentListedLater() {
    CraftedImage image = IsoVolume(false, {{"", 20, 1}, {"LATE", 21, 3}, {"EARLY", 22, 1}});
    for (const std::uint32_t sector : {20u, 21u, 22u})
        image.Directory(sector, 2048, {});
    return {image.bytes()};
}

Crafted IsoExtentAtHoleMarker() {
    CraftedImage image = IsoVolume(false, {{"", 20, 1}});
    image.Directory(20, 2048, {{"BIG.BIN;1", 0xFFFFFFFF, 0xFFFFF800}, {"OK.TXT;1", 30, 5}});
    return {image.bytes()};
}

// Folder tables that start one sector apart inside one long table: each would list the files
// of every sector after its start again.
Crafted OverlappingTables() {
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

Crafted UdfPartitionWrapsToHoleMarker() {
    CraftedImage image = UdfVolume(0xFFFFFFFF);
    image.Folder(1, {{u"wrap.bin", 10}, {u"ok.txt", 20}});
    image.FileEntry(10, false, 0xFFFFF800, {{0x3FFFF800, 0xFFFFFFFF - 300}});
    SmallFile(image, 20);
    return {image.bytes()};
}

Crafted UdfLengthBeyondExtents() {
    CraftedImage image = UdfVolume();
    image.Folder(1, {{u"huge.bin", 10}, {u"big.bin", 20}, {u"ok.txt", 30}});
    image.FileEntry(10, false, (1ull << 63) - 5, {{2048, 11}});
    image.FileEntry(20, false, 1ull << 62, {{2048, 21}});
    SmallFile(image, 30);
    return {image.bytes()};
}

Crafted UdfMetadataMapNamingItself() {
    CraftedImage image = UdfVolume();
    image.MetadataMap(50);
    image.FileSet(1, 1);
    // The metadata file's one extent lies in the metadata partition it makes.
    image.FileEntry(50, false, 2048 * 10, {{2048 * 10, 0, 1}});
    image.Folder(60, {});
    return {image.bytes()};
}

Crafted UdfDamageBelowRoot() {
    CraftedImage image = UdfVolume(100);
    image.Folder(1, {{u"sub", 10, kFolder}, {u"a.txt", 20}});
    image.FileEntry(10, true, 2048, {{2048, 5000}});
    SmallFile(image, 20);
    return {image.bytes()};
}

// 1,000 folders of 200 MiB, all of it unrecorded.
Crafted UdfUnrecordedFolders() {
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
Crafted UdfAllocationLoops() {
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

Crafted UdfHiddenEntries() {
    CraftedImage image = UdfVolume();
    image.Folder(1, {{u"Non-Allocatable Space", 10, kHidden},
                     {u"secret.txt", 20, kHidden},
                     {u"plain.txt", 30}});
    for (const std::uint32_t block : {10u, 20u, 30u})
        SmallFile(image, block);
    return {image.bytes()};
}

Crafted UdfCentisecondsOutOfRange() {
    CraftedImage image = UdfVolume();
    image.Folder(1, {{u"t.txt", 10}});
    SmallFile(image, 10);
    std::uint8_t* modified = image.Block(10) + 84;
    const std::uint8_t stamp[12] = {0, 0, 0xE4, 0x07, 1, 1, 12, 0, 0, 200, 0, 0};
    std::memcpy(modified, stamp, sizeof stamp);
    return {image.bytes()};
}

const TFileEntry* File(const TImageTree& tree, const std::u16string& path) {
    return tree.FindMediaFile(path);
}

const Case kCases[] = {
    {"CaseOnlyFoldersJoliet", CaseOnlyFoldersJoliet, true, "", ExpectThreeCaseOnlyFolders},
    {"CaseOnlyFoldersUdf", CaseOnlyFoldersUdf, true, "", ExpectThreeCaseOnlyFolders},
    {"ManySiblingFolders", ManySiblingFolders, true, "",
     [](const TImageTree& tree) {
         ASSERT_EQ(tree.rootdir().DirCount(), 65536);
         EXPECT_EQ(tree.rootdir().GetDirList(65535).OnMediaDirIndex(), 65537u);
         EXPECT_EQ(tree.rootdir().GetDirList(65535).JolietName(), u"D65535");
     }},
    {"ParentListedLater", ParentListedLater, false, "not listed before it",
     [](const TImageTree& tree) {
         EXPECT_EQ(SubFolderNames(tree.rootdir()), std::vector<std::u16string>{u"EARLY"});
     }},
    {"IsoExtentAtHoleMarker", IsoExtentAtHoleMarker, false, "beyond the end of the medium",
     [](const TImageTree& tree) {
         EXPECT_EQ(File(tree, u"BIG.BIN"), nullptr);
         EXPECT_NE(File(tree, u"OK.TXT"), nullptr);
     }},
    {"OverlappingTables", OverlappingTables, false, "more data than the medium holds", nullptr},
    {"UdfPartitionWrapsToHoleMarker", UdfPartitionWrapsToHoleMarker, false,
     "file \"\\wrap.bin\" cannot be read",
     [](const TImageTree& tree) {
         EXPECT_EQ(File(tree, u"wrap.bin"), nullptr);
         EXPECT_NE(File(tree, u"ok.txt"), nullptr);
     }},
    {"UdfLengthBeyondExtents", UdfLengthBeyondExtents, false, "file \"\\huge.bin\" cannot be read",
     [](const TImageTree& tree) {
         EXPECT_EQ(File(tree, u"huge.bin"), nullptr);
         EXPECT_EQ(File(tree, u"big.bin"), nullptr);
         ASSERT_NE(File(tree, u"ok.txt"), nullptr);
         EXPECT_EQ(File(tree, u"ok.txt")->Size(), 5);
     }},
    {"UdfMetadataMapNamingItself", UdfMetadataMapNamingItself, false,
     "the metadata file cannot be read", nullptr},
    {"UdfDamageBelowRoot", UdfDamageBelowRoot, false, "content of folder \"\\sub\"",
     [](const TImageTree& tree) { EXPECT_NE(File(tree, u"a.txt"), nullptr); }},
    {"UdfUnrecordedFolders", UdfUnrecordedFolders, false, "cannot be read", nullptr},
    {"UdfAllocationLoops", UdfAllocationLoops, false, "cannot be read",
     [](const TImageTree& tree) { EXPECT_EQ(tree.TotalFilecount(), 0); }},
    {"UdfHiddenEntries", UdfHiddenEntries, true, "",
     [](const TImageTree& tree) {
         EXPECT_EQ(File(tree, u"Non-Allocatable Space"), nullptr);
         ASSERT_NE(File(tree, u"secret.txt"), nullptr);
         EXPECT_EQ(File(tree, u"secret.txt")->Attributes() & kFileAttributeHidden,
                   kFileAttributeHidden);
         ASSERT_NE(File(tree, u"plain.txt"), nullptr);
         EXPECT_EQ(File(tree, u"plain.txt")->Attributes() & kFileAttributeHidden, 0u);
     }},
    {"UdfCentisecondsOutOfRange", UdfCentisecondsOutOfRange, true, "",
     [](const TImageTree& tree) {
         ASSERT_NE(File(tree, u"t.txt"), nullptr);
         EXPECT_EQ(File(tree, u"t.txt")->UTCModificationTime(), 0);
     }},
};

class CraftedImageTest : public ::testing::TestWithParam<Case> {};

TEST_P(CraftedImageTest, ReadsWhatTheMediumHoldsWithinItsSize) {
    const Case& c = GetParam();
    Crafted crafted = c.Make();
    const auto size = std::max<std::int64_t>(crafted.Size, std::ssize(crafted.Image));
    CraftedMedium medium(std::move(crafted.Image), size);
    TImageTree tree;
    std::string log;
    tree.OnLog = [&](TImageTree&, TLog_Kind, const std::string& text,
                     const std::vector<FormatArg>& params) {
        log += SafeFormatArgs(text, params) + "\n";
    };
    testing::internal::CaptureStderr();
    const bool ok = tree.ReadFileSystem(&medium, 0);
    const std::string standardError = testing::internal::GetCapturedStderr();

    EXPECT_EQ(ok, c.ReadOk) << log;
    EXPECT_NE(log.find(c.LogHas), std::string::npos) << log;
    if (c.ReadOk) {
        EXPECT_EQ(log, "");
    }
    // Library code reports through the log only.
    EXPECT_EQ(standardError, "");
    // Twice the medium and a megabyte at most, and no more entries than those bytes hold.
    const std::uint64_t budget = 2 * static_cast<std::uint64_t>(size) + (1u << 20);
    EXPECT_LE(medium.BytesRead(), budget);
    EXPECT_LE(static_cast<std::uint64_t>(tree.TotalFilecount() + tree.TotalDirCount()),
              medium.BytesRead() / 34 + 1);
    if (c.Check) c.Check(tree);
}

INSTANTIATE_TEST_SUITE_P(Images, CraftedImageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace pelvor
