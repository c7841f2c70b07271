// Hand-made images that a hostile or damaged medium could hold: each one is read back and must
// give the listing the medium really holds, or a clear error, and never cost more than a fixed
// multiple of the medium's size in bytes read and entries made.
#include <gtest/gtest.h>

#include <functional>

#include "crafted_cases.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"

namespace pelvor {
namespace crafted_image_test {

using namespace test;
using namespace test::crafted;

// One image and what reading it must give. ReadOk is the answer expected of ReadFileSystem; when
// it is true the log must also stay empty, so even a warning fails the case.
struct Case {
    const char* Name;
    std::function<Crafted()> Make;
    bool ReadOk;
    const char* LogHas; // empty: nothing in particular
    // Looks at the tree after the read, also when the read failed, since a damaged image still
    // keeps its readable entries. A nullptr here makes an empty function, which the test skips.
    std::function<void(const TImageTree&)> Check;
};

// Keeps the order of the tree's own list, so comparing the result checks the order of the folders
// as well as their names.
std::vector<std::u16string> SubFolderNames(const TDirEntry& dir) {
    std::vector<std::u16string> names;
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        names.push_back(dir.GetDirList(i).JolietName());
    return names;
}

void ExpectThreeCaseOnlyFolders(const TImageTree& tree) {
    EXPECT_EQ(SubFolderNames(tree.rootdir()),
              (std::vector<std::u16string>{u"Dir", u"dir", u"DIR"}));
    // Each folder holds its own x.txt. A reader that took the three names for one folder would
    // pile the files up in it or lose some.
    for (std::int32_t i = 0; i < tree.rootdir().DirCount(); ++i)
        EXPECT_EQ(tree.rootdir().GetDirList(i).FileCount(), 1);
}

const TFileEntry* File(const TImageTree& tree, const std::u16string& path) {
    return tree.FindMediaFile(path);
}

const Case kCases[] = {
    {"CaseOnlyFoldersJoliet", CaseOnlyFoldersJoliet, true, "", ExpectThreeCaseOnlyFolders},
    {"CaseOnlyFoldersUdf", CaseOnlyFoldersUdf, true, "", ExpectThreeCaseOnlyFolders},
    {"ManySiblingFolders", ManySiblingFolders, true, "",
     [](const TImageTree& tree) {
         // An ASSERT, because the next checks index the last folder and may not run on a shorter
         // list.
         ASSERT_EQ(tree.rootdir().DirCount(), 65536);
         // The root is entry 1 of the path table and folder i is entry i + 2, so the last one,
         // 65535, is entry 65537, a number that no longer fits in 16 bits.
         EXPECT_EQ(tree.rootdir().GetDirList(65535).OnMediaDirIndex(), 65537u);
         EXPECT_EQ(tree.rootdir().GetDirList(65535).JolietName(), u"D65535");
     }},
    {"ParentListedLater", ParentListedLater, false, "not listed before it",
     [](const TImageTree& tree) {
         // LATE is entry 2 and names entry 3 as its parent, which comes after it. It is left out
         // while EARLY, a child of the root, stays.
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
         // The partition starts at 300 and the extent at block 0xFFFFFFFF - 300, so the sum is
         // sector 0xFFFFFFFF. Only this file is dropped, not its neighbour.
         EXPECT_EQ(File(tree, u"wrap.bin"), nullptr);
         EXPECT_NE(File(tree, u"ok.txt"), nullptr);
     }},
    {"UdfLengthBeyondExtents", UdfLengthBeyondExtents, false, "file \"\\huge.bin\" cannot be read",
     [](const TImageTree& tree) {
         // Both files record a length far above their single extent of 2048 bytes: 2^63 - 5 here
         // and 2^62 for big.bin.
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
         // This entry and secret.txt carry the same hidden flag; this name is left out of the
         // tree, while the other stays as a hidden file.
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
         // The stamp holds 200 centiseconds, where 99 is the highest valid value. The whole time
         // then reads as 0, without failing the read or logging anything.
         EXPECT_EQ(File(tree, u"t.txt")->UTCModificationTime(), 0);
     }},
};

class CraftedImageTest : public ::testing::TestWithParam<Case> {};

TEST_P(CraftedImageTest, ReadsWhatTheMediumHoldsWithinItsSize) {
    const Case& c = GetParam();
    Crafted crafted = c.Make();
    // Taken before the next line moves the image away. A Size of 0 gives the image's own length.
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
    // Zeros delivered past the image and repeated reads count too. An image of 64 sectors, 131,072
    // bytes, may cost 262,144 + 1,048,576 = 1,310,720 bytes.
    EXPECT_LE(medium.BytesRead(), budget);
    // 34 bytes is the smallest ISO directory record: 33 fixed bytes and a name of one byte.
    EXPECT_LE(static_cast<std::uint64_t>(tree.TotalFilecount() + tree.TotalDirCount()),
              medium.BytesRead() / 34 + 1);
    if (c.Check) c.Check(tree);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Images, CraftedImageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace crafted_image_test
} // namespace pelvor
