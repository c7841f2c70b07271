/*
 * Builds images from small trees and checks the bytes written against both the disc formats and
 * the positions the tree reports. In the common path a test adds real files to the tree, builds
 * into memory and looks at single sectors; other tests build to a path to check which files are
 * left on disk. Some ask an ImageLayout for positions and names without writing anything. Tests
 * whose file contents do not matter use paths that do not exist, which works as long as the cache
 * strategy does not copy those files. The event handlers stand in for the user: they answer file
 * problems, abort, or change a source in the middle of a build.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "foundation/byte_order.h"
#include "foundation/unicode_text.h"
#include "storage/entry_table_room.h"
#include "storage/file_cluster.h"
#include "storage/image_layout.h"
#include "storage/image_tree.h"
#include "storage/layer_break_advisor.h"
#include "storage_test_support.h"

namespace pelvor {
namespace image_writer_test {

using test::Bytes;
using test::MemoryStream;

constexpr std::size_t kSector = 2048;

TFindData Fd(const std::string& name, std::int64_t size = 0, bool folder = false) {
    TFindData fd;
    fd.FileName = name;
    fd.Size = size;
    fd.Attributes = folder ? kFileAttributeDirectory : 0;
    TryEncodeDateTime({2020, 1, 2, 3, 4, 5, 0}, fd.LastWriteTime);
    fd.CreationTime = fd.LastAccessTime = fd.LastWriteTime;
    return fd;
}

// A view into the image, not a copy, so the buffer must outlive it, and the sector must lie wholly
// inside the buffer.
std::span<const std::uint8_t> SectorOf(const Bytes& image, std::size_t lba) {
    return std::span<const std::uint8_t>(image).subspan(lba * kSector, kSector);
}

// Reads the number alone; whether the whole tag is right is checked separately with TagIsValid.
std::uint16_t TagId(const Bytes& image, std::size_t lba) {
    return LoadLE16(&image[lba * kSector]);
}

std::string Text(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A tree over real files in a temporary folder.
class ImageWriterTest : public ::testing::Test {
protected:
    // The running number makes the host file name unique, so the same name can be used in several
    // folders: "a" becomes "a0", then "a1". The name in the image stays as given, and the size is
    // that of the bytes at this moment, which tests use to make a source differ from its entry
    // later.
    TFileEntry& AddSource(TDirEntry& dir, const std::string& name, const Bytes& bytes) {
        const std::string path = folder_.file(name + std::to_string(counter_++));
        test::WriteFile(path, bytes);
        return dir.AddFile(path, Fd(name, static_cast<std::int64_t>(bytes.size())));
    }

    // Returns whatever reached the stream, also after a build that was expected to fail.
    Bytes Build(bool expectSuccess = true) {
        MemoryStream out;
        EXPECT_EQ(tree_.BuildStructures(out), expectSuccess);
        return out.data();
    }

    test::ScratchFolder folder_;
    TImageTree tree_;
    // Also the number of source files in the folder, which one test relies on to count leftovers.
    int counter_ = 0;
};

TEST_F(ImageWriterTest, IsoAndJolietWithoutUdf) {
    tree_.IncludeIso = tree_.IncludeJoliet = true;
    tree_.IncludeUdf = false;
    tree_.CacheStrategy = cache_all;
    AddSource(tree_.rootdir(), "hello.txt", test::Pattern(5000));
    const Bytes image = Build();
    // Volume descriptors start at sector 16: the primary one of type 1, then the Joliet one of
    // type 2, then the terminator of type 255.
    EXPECT_EQ(image[16 * kSector], 1);
    EXPECT_EQ(Text(SectorOf(image, 16).subspan(1, 5)), "CD001");
    EXPECT_EQ(image[17 * kSector], 2);
    // 0x25 is the percent sign that opens the escape sequence by which a supplementary descriptor
    // declares Joliet.
    EXPECT_EQ(image[17 * kSector + 88], 0x25);
    EXPECT_EQ(image[18 * kSector], 255);
    // Without UDF nothing has to stay free at fixed sectors, so the path table follows the
    // terminator at 18 directly.
    EXPECT_EQ(tree_.Volume().Iso.LPathTableLba, 19u);
    EXPECT_EQ(image.size() % (16 * kSector), 0u);
    EXPECT_EQ(static_cast<std::int64_t>(image.size() / kSector), tree_.ImageSize());
    EXPECT_GE(tree_.ImageSize() - tree_.TotalVolumeSize(), 166);
    // From the end of the volume on, the image is padding, and that has to be zeros up to the last
    // byte.
    const std::size_t dataEnd = static_cast<std::size_t>(tree_.TotalVolumeSize()) * kSector;
    EXPECT_TRUE(
        std::all_of(image.begin() + dataEnd, image.end(), [](std::uint8_t b) { return b == 0; }));
    const TFileEntry& file = tree_.rootdir().GetFileList(0);
    const Bytes expected = test::Pattern(5000);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                           image.begin() + file.MediaStartLba() * kSector));
}

TEST_F(ImageWriterTest, IsoWithUdf102Bridge) {
    tree_.IncludeIso = tree_.IncludeUdf = true;
    tree_.CacheStrategy = cache_all;
    AddSource(tree_.rootdir().AddDir(Fd("sub", 0, true)), "a.bin", test::Pattern(3000));
    const Bytes image = Build();
    EXPECT_EQ(image[16 * kSector], 1);
    // Without Joliet the terminator moves up to sector 17, and the three UDF recognition sectors
    // follow it at 18 to 20.
    EXPECT_EQ(image[17 * kSector], 255);
    EXPECT_EQ(Text(SectorOf(image, 18).subspan(1, 5)), "BEA01");
    EXPECT_EQ(Text(SectorOf(image, 19).subspan(1, 5)), "NSR02");
    EXPECT_EQ(Text(SectorOf(image, 20).subspan(1, 5)), "TEA01");
    // Sectors 32 and 48 start the two copies of the volume descriptor sequence, 64 holds the
    // integrity descriptor and 256 the anchor.
    EXPECT_EQ(TagId(image, 32), 1);
    EXPECT_EQ(TagId(image, 48), 1);
    EXPECT_EQ(TagId(image, 64), 9);
    EXPECT_EQ(TagId(image, 256), 2);
    // The ISO tables have to keep clear of the anchor at 256, so they begin right after it.
    EXPECT_EQ(tree_.Volume().Iso.LPathTableLba, 257u);
    const std::size_t last = image.size() / kSector - 1;
    // The last sector holds a second anchor, so it depends on the final size of the image. The
    // number at byte 12 of its tag must be its own sector.
    EXPECT_EQ(TagId(image, last), 2);
    EXPECT_EQ(LoadLE32(&image[last * kSector + 12]), last);
    for (const std::size_t lba :
         std::vector<std::size_t>{32, 33, 34, 35, 36, 37, 64, 65, 256, last})
        EXPECT_TRUE(TagIsValid(SectorOf(image, lba))) << lba;
    // Despite its name, this value gives the sector of the File Set Descriptor; the root's file
    // entry comes two sectors later.
    const std::uint32_t fsd = tree_.Volume().Udf.RootDirectoryLba;
    EXPECT_EQ(TagId(image, fsd), 256);
    EXPECT_EQ(TagId(image, fsd + 1), 8);
    EXPECT_EQ(TagId(image, fsd + 2), 261); // the root's file entry
}

TEST_F(ImageWriterTest, Udf250ImageOfOneByte) {
    tree_.UDF_Rev = UDF_250;
    tree_.IncludeUdf = true;
    tree_.CacheStrategy = cache_all;
    AddSource(tree_.rootdir(), "A.TXT", Bytes{'Z'});
    const Bytes image = Build();
    const TUdfParameters& udf = tree_.Volume().Udf;
    // 736 is 46 * 16, and the last sector, 735, holds the second anchor.
    ASSERT_EQ(image.size(), 736 * kSector);
    // The metadata starts with the file set and its terminator, then the root's entry, the root's
    // single identifier and the file's entry. In this revision the entries are Extended File
    // Entries, tag 266, in place of 261.
    EXPECT_EQ(TagId(image, 320), 256);
    EXPECT_EQ(TagId(image, 321), 8);
    EXPECT_EQ(TagId(image, 322), 266);
    EXPECT_EQ(TagId(image, 323), 257);
    EXPECT_EQ(TagId(image, 324), 266);
    EXPECT_EQ(udf.FileSystemAllocation, 64u);
    // One byte of data takes sector 352, just behind the 32 metadata sectors that start at 320.
    EXPECT_EQ(tree_.DataLba(), 352u);
    EXPECT_EQ(image[352 * kSector], 'Z');
    EXPECT_EQ(TagId(image, 288), 266);
    // File type 250 marks the metadata file and 251 its mirror. The mirror's entry at 384 lies 96
    // sectors on, the same distance as from the metadata at 320 to its copy at 416.
    EXPECT_EQ(image[288 * kSector + 27], 250);
    EXPECT_EQ(TagId(image, 384), 266);
    EXPECT_EQ(image[384 * kSector + 27], 251);
    // 288 + 160 = 448, which is the volume size checked on the next line.
    EXPECT_EQ(udf.PartitionSize, 160u);
    EXPECT_EQ(tree_.TotalVolumeSize(), 448);
    EXPECT_EQ(TagId(image, 480), 1);
    EXPECT_EQ(TagId(image, 256), 2);
    EXPECT_EQ(TagId(image, 735), 2);
    // A stray anchor between the two real ones could mislead a reader. The skipped ranges, 288 to
    // 324, 384 to 420 and 480 to 485, hold the structures themselves.
    for (std::size_t lba = 257; lba < 735; ++lba) {
        if (lba < 288 || (lba > 324 && lba < 384) || (lba > 420 && lba < 480) || lba > 485) {
            EXPECT_NE(TagId(image, lba), 2) << "no other anchor at " << lba;
        }
    }
    // The mirror's structures are a byte-for-byte copy.
    for (std::size_t k = 0; k < 32; ++k)
        EXPECT_TRUE(std::ranges::equal(SectorOf(image, 320 + k), SectorOf(image, 416 + k))) << k;
    for (const std::size_t lba : {32u, 64u, 256u, 288u, 320u, 322u, 323u, 324u, 384u, 480u, 735u})
        EXPECT_TRUE(TagIsValid(SectorOf(image, lba))) << lba;
}

TEST_F(ImageWriterTest, RecordLengthsAndJolietNameLimit) {
    // The options are changed after the layout is made, and the lengths follow, so the layout
    // reads them from the tree at each call.
    ImageLayout layout(tree_);
    tree_.IncludeIsoFileVersion = true;
    TFileEntry& file = tree_.rootdir().AddFile("x", Fd(std::string(26, 'a') + ".txt"));
    ASSERT_EQ(file.CompIsoName().size(), 30u);
    // 33 fixed bytes, 30 for the name and 2 for the version suffix make 65; records have even
    // lengths, so 66.
    EXPECT_EQ(layout.RecordLength(file, false), 66u);
    tree_.IncludeCGMSInISO = true;
    // The CGMS data adds 6 bytes to the record.
    EXPECT_EQ(layout.RecordLength(file, false), 72u);
    tree_.IncludeCGMSInISO = tree_.IncludeIsoFileVersion = false;
    TFileEntry& longName = tree_.rootdir().AddFile("x", Fd(std::string(116, 'b') + ".mkv"));
    const std::vector<std::uint8_t> id = layout.RecordIdentifier(longName, true);
    // The name has 120 characters, but the identifier stops at 110, which is 220 bytes of UTF-16.
    // The cut is made in the stem, so the extension survives.
    ASSERT_EQ(id.size(), 220u);
    // The characters are big-endian, so the low byte comes second: the last character is in bytes
    // 218 and 219, and the dot, three before it, in 212 and 213.
    EXPECT_EQ(id[219], 'v');
    EXPECT_EQ(id[213], '.');
}

TEST_F(ImageWriterTest, RecordThatDoesNotFitMovesToTheNextSector) {
    tree_.IncludeIso = true;
    // 68 bytes of "." and "..", 7 records of 40 bytes and 47 of 36 fill 2040 bytes; the
    // 34-byte record of the folder "~" (sorted last) no longer fits.
    for (int i = 0; i < 7; ++i)
        tree_.rootdir().AddFile("x", Fd("QQQ.QQ" + std::string(1, char('A' + i))));
    // Gives 47 different names of three characters, from "A.A" to "B.U"; 33 + 3 makes the 36 bytes
    // of each record.
    for (int i = 0; i < 47; ++i)
        tree_.rootdir().AddFile("x",
                                Fd(std::string(1, char('A' + i / 26)) + "." + char('A' + i % 26)));
    tree_.rootdir().AddDir(Fd("~", 0, true));
    const Bytes image = Build();
    const TDirEntry& root = tree_.rootdir();
    // A record may not cross a sector boundary, and 2040 + 34 is more than 2048, so the table
    // takes a second sector.
    EXPECT_EQ(root.IsoDirectoryRecordTableLength(), 4096u);
    const std::size_t second = (root.IsoDirectoryRecordTableLba() + 1) * kSector;
    EXPECT_EQ(image[second], 34);
    EXPECT_EQ(image[second + 33], '~');
    EXPECT_EQ(image[second - 8], 0); // the end of the first sector stays empty
}

TEST_F(ImageWriterTest, CondCachingWithoutConditionWritesStructuresOnly) {
    tree_.IncludeIso = tree_.IncludeUdf = true;
    tree_.CacheStrategy = cache_cond;
    // The source does not exist, so the build can succeed just because this strategy leaves the
    // file alone.
    TFileEntry& file = tree_.rootdir().AddFile("/nonexistent/big", Fd("big.bin", 100 * 2048));
    const Bytes image = Build();
    EXPECT_FALSE(file.InCache());
    EXPECT_EQ(file.CacheLba(), 0u);
    // The image size counts the file's 100 sectors even though they were not written.
    EXPECT_EQ(image.size(), (tree_.ImageSize() - 100) * kSector);
}

TEST_F(ImageWriterTest, LargeFileGetsMultiExtentRecords) {
    tree_.IncludeIso = true;
    // More than the 32 bits of a record's length field can hold, so the file has to be split over
    // two records.
    const std::int64_t size = 5'000'000'000;
    TFileEntry& file = tree_.rootdir().AddFile("/nonexistent", Fd("huge.bin", size));
    const Bytes image = Build();
    const std::size_t table = tree_.rootdir().IsoDirectoryRecordTableLba() * kSector;
    // The records of "." and ".." take 34 bytes each, so the first file record is at byte 68.
    const std::uint8_t* first = &image[table + 68];
    const std::uint8_t* second = first + first[0];
    // Bit 7 of the flags says that the file goes on in the next record; the last record has it
    // clear.
    EXPECT_EQ(first[25], 0x80);
    EXPECT_EQ(second[25], 0);
    // 0xFFFFF800 is the largest multiple of 2048 that fits into 32 bits. A full 0xFFFFFFFF would
    // end inside a sector, and the next part could not start on a sector boundary.
    EXPECT_EQ(LoadLE32(first + 10), 0xFFFFF800u);
    EXPECT_EQ(LoadBE32(first + 14), 0xFFFFF800u);
    // 5,000,000,000 - 4,294,965,248 leaves 705,034,752 bytes for the second part.
    EXPECT_EQ(LoadLE32(second + 10), static_cast<std::uint32_t>(size - 0xFFFFF800));
    EXPECT_EQ(LoadLE32(first + 2), file.MediaStartLba());
    // The second part starts 2,097,151 sectors after the first, so the data is one unbroken run.
    EXPECT_EQ(LoadLE32(second + 2), file.MediaStartLba() + 0xFFFFF800u / 2048);
    EXPECT_EQ(Text({first + 33, first[32]}), "HUGE.BIN");
    EXPECT_EQ(Text({second + 33, second[32]}), "HUGE.BIN");
}

TEST_F(ImageWriterTest, PathTableOrderedByParentThenIdentifier) {
    tree_.IncludeIso = true;
    TDirEntry& b = tree_.rootdir().AddDir(Fd("b", 0, true));
    b.AddDir(Fd("c", 0, true));
    tree_.rootdir().AddDir(Fd("a", 0, true)).AddDir(Fd("z", 0, true));
    const Bytes image = Build();
    const std::uint8_t* p = &image[tree_.Volume().Iso.LPathTableLba * kSector];
    // Pairs of a folder's name and the number of its parent's record, counted from 1.
    std::vector<std::pair<std::string, int>> records;
    for (int i = 0; i < 5; ++i) {
        records.emplace_back(Text({p + 8, p[0]}), LoadLE16(p + 6));
        // A record is 8 bytes plus the name, with one more byte after a name of odd length; the
        // one-character names here give 10 bytes each.
        p += 8 + p[0] + p[0] % 2;
    }
    // The root is its own parent and its name is a zero byte. Z stands before C because its parent
    // A is record 2 while C's parent B is record 3: the parent's number decides before the name.
    EXPECT_EQ(records, (std::vector<std::pair<std::string, int>>{
                           {std::string(1, '\0'), 1}, {"A", 1}, {"B", 1}, {"Z", 2}, {"C", 3}}));
    EXPECT_EQ(b.iso_dir_index(), 3);
    // The second path table holds the same records with big-endian numbers; its first record must
    // point at the root's table.
    const std::uint8_t* m = &image[tree_.Volume().Iso.MPathTableLba * kSector];
    EXPECT_EQ(LoadBE32(m + 2), tree_.rootdir().IsoDirectoryRecordTableLba());
}

// Placing computes where everything goes without touching the tree; the tree shows the
// result once the image is built.
TEST_F(ImageWriterTest, PlacementIsAValueTheTreeTakesWhenBuilt) {
    tree_.IncludeIso = tree_.IncludeUdf = true;
    tree_.CacheStrategy = cache_all;
    TFileEntry& file = AddSource(tree_.rootdir(), "a.bin", test::Pattern(3000));
    // This layout is separate from the build below, so the equal values at the end also show that
    // placing the same tree twice gives the same result.
    ImageLayout layout(tree_);
    layout.Place();
    const ImagePlacement& placed = layout.Placement();
    EXPECT_GT(placed.File(file).StartLba, 0u);
    EXPECT_TRUE(placed.File(file).Copied);
    EXPECT_GT(placed.ImageSize, 0);
    // The tree still shows its starting values, although the positions have been worked out.
    EXPECT_EQ(file.MediaStartLba(), 0u);
    EXPECT_FALSE(file.InCache());
    EXPECT_EQ(tree_.ImageSize(), 0);
    EXPECT_EQ(tree_.rootdir().IsoDirectoryRecordTableLba(), 0u);

    Build();
    EXPECT_EQ(file.MediaStartLba(), placed.File(file).StartLba);
    EXPECT_TRUE(file.InCache());
    EXPECT_EQ(tree_.ImageSize(), placed.ImageSize);
    EXPECT_EQ(tree_.DataLba(), placed.Volume.DataLba);
    // Table(false) is the ISO 9660 table.
    EXPECT_EQ(tree_.rootdir().IsoDirectoryRecordTableLba(),
              placed.Folder(tree_.rootdir()).Table(false).Lba);
    EXPECT_EQ(file.udf_file_entry_sector(), placed.File(file).UdfFileEntrySector);
}

TEST_F(ImageWriterTest, IsoNamesAreMadeUniqueInAFolder) {
    tree_.IncludeIso = true;
    tree_.rootdir().AddFile("x", Fd("\u00e9.txt"));
    tree_.rootdir().AddFile("x", Fd("\u00e8.txt"));
    tree_.rootdir().AddFile("x", Fd("_1.txt"));
    Build();
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
        names.push_back(tree_.rootdir().GetFileList(i).CompIsoName());
    // Sorted, because this test fixes the set of names and not which file gets which. Both
    // accented names turn into "_.TXT", and the number 1 is already taken by the third file.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"_.TXT", "_1.TXT", "_2.TXT"}));
}

// In each table the first holder of a name keeps it and every later one takes the first
// number no name of the folder holds, its own or one given before; other names stay.
TEST_F(ImageWriterTest, LaterHoldersOfATakenNameAreNumberedPastEveryNameOfTheFolder) {
    tree_.IncludeIso = tree_.IncludeJoliet = true;
    // This stem fills the Joliet limit on its own, so the two names that end in "a" and "b" become
    // equal once cut.
    const std::string stem(kJolietNameLimit, 'n'); // the ends are cut off in the Joliet table
    const std::string names[] = {"\u00e8.txt", "_1.txt",       "\u00e9.txt",
                                 "\u00ea.txt", stem + "a.txt", stem + "b.txt"};
    std::vector<const TFileEntry*> files;
    for (const std::string& name : names)
        files.push_back(&tree_.rootdir().AddFile("x", Fd(name)));
    ImageLayout layout(tree_);
    layout.Place();
    std::vector<std::string> iso, joliet;
    for (const TFileEntry* file : files) {
        iso.push_back(layout.Placement().IsoName(*file));
        joliet.push_back(Utf16ToUtf8(layout.Placement().JolietName(*file)));
    }
    // The second accented file skips 1, which a later look at the folder finds in use, and takes
    // 2; the third takes 3. With the long names a character of the stem makes room for the number:
    // 27 + 4 and 26 + 1 + 4 are both 31.
    EXPECT_EQ(iso, (std::vector<std::string>{"_.TXT", "_1.TXT", "_2.TXT", "_3.TXT",
                                             std::string(27, 'N') + ".TXT",
                                             std::string(26, 'N') + "1.TXT"}));
    // The accented names differ in this table and stay as they are. The first long name is
    // reported uncut, while the numbered one already has its final length: limit - 5 characters of
    // the stem plus the 5 of "1.txt".
    EXPECT_EQ(joliet, (std::vector<std::string>{names[0], names[1], names[2], names[3], names[4],
                                                stem.substr(0, kJolietNameLimit - 5) + "1.txt"}));
}

TEST_F(ImageWriterTest, SourceThatChangedSinceTheScan) {
    tree_.IncludeIso = true;
    tree_.CacheStrategy = cache_all;
    TFileEntry& grown = AddSource(tree_.rootdir(), "grown", test::Pattern(3000));
    TFileEntry& shrunk = AddSource(tree_.rootdir(), "shrunk", test::Pattern(3000, 9));
    // The entries still record 3000 bytes; the files behind them now have 5000 and 1000.
    test::WriteFile(grown.OriginalFilePath(), test::Pattern(5000));
    test::WriteFile(shrunk.OriginalFilePath(), test::Pattern(1000, 9));
    std::vector<TFILE_PROBLEM_KIND> asked;
    tree_.OnFileError = [&](TImageTree&, TFILE_PROBLEM_KIND kind, const std::string&, bool& go) {
        asked.push_back(kind);
        go = true;
    };
    const Bytes image = Build();
    // Asked once for each file, in the order in which they were added.
    EXPECT_EQ(asked, (std::vector<TFILE_PROBLEM_KIND>{FPK_BIGGER, FPK_SMALLER}));
    // A grown file is cut at the recorded size, because the structures and the next file's place
    // are based on it. The comparison relies on Pattern giving the same first bytes for any
    // length.
    const Bytes expectedGrown = test::Pattern(3000);
    EXPECT_TRUE(std::equal(expectedGrown.begin(), expectedGrown.end(),
                           image.begin() + grown.MediaStartLba() * kSector));
    const auto shrunkAt = image.begin() + shrunk.MediaStartLba() * kSector;
    const Bytes expectedShrunk = test::Pattern(1000, 9);
    EXPECT_TRUE(std::equal(expectedShrunk.begin(), expectedShrunk.end(), shrunkAt));
    // The part the shrunken file no longer has is filled with zeros up to its recorded 3000 bytes.
    EXPECT_TRUE(
        std::all_of(shrunkAt + 1000, shrunkAt + 3000, [](std::uint8_t b) { return b == 0; }));

    tree_.OnFileError = [](TImageTree&, TFILE_PROBLEM_KIND, const std::string&, bool& go) {
        go = false;
    };
    Build(false);
}

TEST_F(ImageWriterTest, SourceChangedDuringTheWriteFailsUnlessTheHandlerGoesOn) {
    tree_.IncludeIso = true;
    tree_.CacheStrategy = cache_all;
    for (const bool smaller : {false, true}) {
        // Drops the file of the previous round, whose source no longer matches its entry.
        tree_.rootdir().Clear();
        TFileEntry& changing = AddSource(tree_.rootdir(), "changing", test::Pattern(3000));
        const std::string path = changing.OriginalFilePath();
        tree_.OnBuildProgress = [&](TImageTree&, std::uint16_t, TBUILD_IMAGE_OP op) {
            // The file has its recorded size when the build starts and changes when copying
            // begins, so the size has to be compared again while the file is being read.
            if (op == BIO_COPY_START) test::WriteFile(path, test::Pattern(smaller ? 1000 : 5000));
        };
        std::string log;
        tree_.OnLog = [&](TImageTree&, TLog_Kind, const std::string& text,
                          const std::vector<FormatArg>& args) {
            log += SafeFormatArgs(text, args) + "\n";
        };
        // No OnFileError handler is set, so nothing tells the build to go on.
        Build(false);
        EXPECT_NE(log.find(smaller ? "SMALLER (1000) than expected (3000)"
                                   : "BIGGER (5000) than expected (3000)"),
                  std::string::npos)
            << log;
    }
    tree_.OnBuildProgress = nullptr;
}

TEST_F(ImageWriterTest, MissingSourceFailsTheBuild) {
    tree_.IncludeIso = tree_.IncludeUdf = true;
    tree_.CacheStrategy = cache_all;
    tree_.rootdir().AddFile("/nonexistent/file", Fd("gone.bin", 4000));
    std::vector<std::string> logged;
    tree_.OnLog = [&](TImageTree&, TLog_Kind, const std::string& text,
                      const std::vector<FormatArg>& args) {
        logged.push_back(SafeFormatArgs(text, args));
    };
    // Without a handler an unreadable source stops the build, and the last message names its path.
    Build(false);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("/nonexistent/file"), std::string::npos);

    // Only an explicit answer to go on writes the file as zeros, and says so.
    tree_.OnFileError = [](TImageTree&, TFILE_PROBLEM_KIND, const std::string&, bool& go) {
        go = true;
    };
    Build(true);
    EXPECT_NE(logged.back().find("written as zeros"), std::string::npos);
}

TEST_F(ImageWriterTest, AbortIsNotSuccess) {
    tree_.IncludeIso = true;
    tree_.CacheStrategy = cache_all;
    AddSource(tree_.rootdir(), "a", test::Pattern(200000));
    AddSource(tree_.rootdir(), "b", test::Pattern(200000));
    // Sets the abort request from within the copying, through the tree that the handler receives.
    tree_.OnBuildProgress = [](TImageTree& tree, std::uint16_t, TBUILD_IMAGE_OP op) {
        if (op == BIO_COPY_PROGRESS) tree.Abort_Query = true;
    };
    Build(false);
}

TEST_F(ImageWriterTest, WritesAFileOnlyWhenTheBuildSucceeds) {
    tree_.IncludeIso = tree_.IncludeJoliet = tree_.IncludeUdf = true;
    tree_.CacheStrategy = cache_all;
    AddSource(tree_.rootdir(), "a", test::Pattern(10000));
    const std::string target = folder_.file("out.iso");
    // The second argument tells the build not to split the image into parts.
    ASSERT_TRUE(tree_.BuildStructures(target, true));
    EXPECT_EQ(static_cast<std::int64_t>(test::ReadFile(target).size()), tree_.ImageSize() * 2048);

    // Added directly and not through AddSource, so counter_ does not count it and no file appears
    // in the folder.
    tree_.rootdir().AddFile("/nonexistent", Fd("gone", 10));
    const std::string failed = folder_.file("failed.iso");
    EXPECT_FALSE(tree_.BuildStructures(failed, true));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}),
              counter_ + 1); // the sources and out.iso, no leftover
}

TEST_F(ImageWriterTest, OnAWorkerThreadTheTreeAnswersByItself) {
    tree_.IncludeIso = true;
    tree_.CacheStrategy = cache_all;
    TFileEntry& grown = AddSource(tree_.rootdir(), "grown", test::Pattern(3000));
    test::WriteFile(grown.OriginalFilePath(), test::Pattern(5000));
    bool consulted = false;
    tree_.OnFileError = [&](TImageTree&, TFILE_PROBLEM_KIND, const std::string&, bool& go) {
        consulted = true;
        go = false;
    };
    const auto buildOnWorker = [&] {
        bool ok = false;
        // The thread is joined before ok is read, so the result needs no lock.
        std::thread worker([&] {
            MemoryStream out;
            ok = tree_.BuildStructures(out);
        });
        worker.join();
        return ok;
    };
    EXPECT_FALSE(buildOnWorker()); // a changed size stops the build, as on the main thread
    // Back at the recorded size, the same tree builds again.
    test::WriteFile(grown.OriginalFilePath(), test::Pattern(3000));
    EXPECT_TRUE(buildOnWorker());
    tree_.rootdir().AddFile("/nonexistent", Fd("gone", 10));
    EXPECT_FALSE(buildOnWorker()); // and so does an unreadable file
    // None of the three builds called the handler, since it is not consulted away from the main
    // thread.
    EXPECT_FALSE(consulted);
}

TEST_F(ImageWriterTest, SpannedBuildWritesParts) {
    tree_.IncludeIso = tree_.IncludeUdf = true;
    tree_.CacheStrategy = cache_all;
    AddSource(tree_.rootdir(), "a", test::Pattern(10000));
    const std::string target = folder_.file("spanned.iso");
    test::WriteFile(SpannedPartName(target, 0), test::Pattern(10)); // a stale part
    // Splitting is allowed here, but an image this small fits into a single file under the plain
    // name.
    ASSERT_TRUE(tree_.BuildStructures(target, false));
    EXPECT_EQ(static_cast<std::int64_t>(test::ReadFile(target).size()), tree_.ImageSize() * 2048);
    // The old part is removed although this build wrote none of its own; left in place, it would
    // look like a piece of the new image.
    EXPECT_FALSE(std::filesystem::exists(SpannedPartName(target, 0)));
}

TEST_F(ImageWriterTest, NothingIsWrittenUnderAFinalNameBeforeTheImageIsComplete) {
    tree_.IncludeIso = true;
    tree_.CacheStrategy = cache_all;
    AddSource(tree_.rootdir(), "a", test::Pattern(10000));
    const std::string target = folder_.file("out.iso");
    // Looks at names that begin with "out", which the sources in the same folder do not.
    const auto finalNames = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
            if (entry.path().filename().string().starts_with("out")) {
                names.push_back(entry.path().filename().string());
            }
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const bool dontSpan : {true, false}) {
        std::vector<std::string> whileWriting;
        tree_.OnBuildProgress = [&](TImageTree&, std::uint16_t, TBUILD_IMAGE_OP op) {
            // Takes the list when copying starts, while the image is still incomplete.
            if (op == BIO_COPY_START) whileWriting = finalNames();
        };
        ASSERT_TRUE(tree_.BuildStructures(target, dontSpan));
        // Exactly one name, and it is the partial file; "out.iso" must not be there yet.
        ASSERT_EQ(whileWriting.size(), 1u);
        EXPECT_TRUE(whileWriting[0].starts_with("out.iso.pelvor-partial-")) << whileWriting[0];
        EXPECT_EQ(finalNames(), std::vector<std::string>{"out.iso"});
        // The next round has to start without a finished image, or the check during writing would
        // see two names.
        std::filesystem::remove(target);

        // A failed build leaves neither a final name nor its partial file.
        TFileEntry& gone = tree_.rootdir().AddFile("/nonexistent", Fd("gone", 10));
        EXPECT_FALSE(tree_.BuildStructures(target, dontSpan));
        EXPECT_EQ(finalNames(), std::vector<std::string>{});
        // The missing file has to go again, because the next round begins with a build that must
        // succeed.
        tree_.rootdir().RemoveFile(gone);
    }
    tree_.OnBuildProgress = nullptr;
}

TEST_F(ImageWriterTest, WhatAKilledWriterLeftIsRemovedByTheNextWriter) {
    tree_.IncludeIso = true;
    tree_.CacheStrategy = cache_all;
    AddSource(tree_.rootdir(), "a", test::Pattern(100));
    const std::string target = folder_.file("out.iso");
    // A process that cannot exist (process ids stay below pid_max), and one that runs (this
    // one's parent).
    std::ifstream pidMax("/proc/sys/kernel/pid_max");
    long ended = 0;
    // The limit itself serves as the process id: ids in use are lower, so no running process can
    // have it.
    ASSERT_TRUE(pidMax >> ended);
    const std::string left = target + ".pelvor-partial-" + std::to_string(ended);
    const std::string running = target + ".pelvor-partial-" + std::to_string(getppid());
    test::WriteFile(left, test::Pattern(10));
    // Carries the id of a living process, so the build must leave it alone.
    std::filesystem::create_directory(running);
    for (const bool dontSpan : {true, false}) {
        // Created again in each round, because the build of the round before removed it.
        test::WriteFile(left, test::Pattern(10));
        ASSERT_TRUE(tree_.BuildStructures(target, dontSpan));
        EXPECT_FALSE(std::filesystem::exists(left));
        EXPECT_TRUE(std::filesystem::exists(running));
    }
}

TEST_F(ImageWriterTest, EstimateCountsTheFilesToCopy) {
    tree_.IncludeUdf = true;
    tree_.rootdir().AddFile("x", Fd("a", 100 * 2048));
    tree_.CacheStrategy = cache_none;
    const std::int64_t structuresOnly = tree_.EstimatedCacheSize();
    tree_.CacheStrategy = cache_all;
    // The difference is exactly the file's 204,800 bytes. Both estimates work from the recorded
    // size; the source "x" is not needed.
    EXPECT_EQ(tree_.EstimatedCacheSize(), structuresOnly + 100 * 2048);
}

// The size a layout answers without writing is the size of the image then written, for each
// file-system set and for trees whose tables fill several sectors.
TEST_F(ImageWriterTest, TheLaidOutSizeIsTheWrittenImagesSize) {
    const struct {
        const char* Name;
        bool Udf;
        TUDF_Revision Revision;
        int Folders;
        int FilesPerFolder;
        std::size_t FileBytes;
    } cases[] = {
        {"ISO 9660 and Joliet, one file", false, UDF_102, 0, 1, 5000},
        {"bridge, folders of small files", true, UDF_102, 3, 40, 1},
        {"UDF 2.50, folders of small files", true, UDF_250, 3, 40, 1},
        {"ISO 9660 and Joliet, tables over several sectors", false, UDF_102, 2, 150, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TImageTree& tree = tree_;
        tree.Clear();
        // The 2.50 case is UDF alone; the others have ISO 9660 and Joliet, with or without UDF.
        tree.IncludeIso = tree.IncludeJoliet = !(c.Udf && c.Revision == UDF_250);
        tree.IncludeUdf = c.Udf;
        tree.UDF_Rev = c.Revision;
        tree.CacheStrategy = cache_all;
        // Round 0 fills the root, so 3 folders of 40 files mean 160 files in all.
        for (int folder = 0; folder <= c.Folders; ++folder) {
            TDirEntry& into =
                folder == 0
                    ? tree.rootdir()
                    : tree.rootdir().AddDir(Fd("folder " + std::to_string(folder), 0, true));
            for (int file = 0; file < c.FilesPerFolder; ++file)
                AddSource(into, "a file with a rather long name " + std::to_string(file) + ".txt",
                          test::Pattern(c.FileBytes));
        }
        // Asked before the build, so the answer cannot come from a finished image.
        const std::int64_t laidOut = tree.LaidOutImageSectors();
        const Bytes image = Build();
        EXPECT_EQ(laidOut, static_cast<std::int64_t>(image.size() / kSector));
        EXPECT_EQ(laidOut, tree.ImageSize());
    }
}

// Proposes the same sector whatever the range, and records the range it was given. The record is
// static because the object is made by the factory and the test has no hold on it.
class FixedAdvisor : public ILayerBreakAdvisor {
public:
    bool GetLayerBreakCandidate(std::int32_t minLba, std::int32_t maxLba,
                                std::int32_t& proposed) override {
        range = {minLba, maxLba};
        proposed = 1'234'567;
        return true;
    }
    std::int32_t LayerBreakCell() const override { return 3; }
    // Half a day, which the message shows as 12:00:00.
    TDateTime LayerBreakTime() const override { return 0.5; }
    static inline std::pair<std::int32_t, std::int32_t> range;
};

TEST_F(ImageWriterTest, LayerBreakFallsOnAMultipleOf16) {
    const TDirEntry* folderAsked = nullptr;
    // The factory is registered outside the tree and refers to a local variable, so it is taken
    // back right after the build.
    RegisterLayerBreakAdvisorFactory([&](const TDirEntry& folder) {
        folderAsked = &folder;
        return std::make_unique<FixedAdvisor>();
    });
    tree_.IncludeIso = tree_.IncludeUdf = true;
    tree_.DiscSize = 4'173'824;
    TDirEntry& video = tree_.rootdir().AddDir(Fd("VIDEO_TS", 0, true));
    video.AddFile("/dvd/VIDEO_TS/VIDEO_TS.IFO", Fd("VIDEO_TS.IFO", 20000));
    video.AddFile("/dvd/VIDEO_TS/VIDEO_TS.VOB", Fd("VIDEO_TS.VOB", 100000));
    video.AddFile("/dvd/VIDEO_TS/VTS_01_1.VOB", Fd("VTS_01_1.VOB", 5'000'000'000));
    std::vector<std::string> logged;
    tree_.OnLog = [&](TImageTree&, TLog_Kind, const std::string& text,
                      const std::vector<FormatArg>& args) {
        logged.push_back(SafeFormatArgs(text, args));
    };
    Build();
    RegisterLayerBreakAdvisorFactory(nullptr);
    EXPECT_EQ(folderAsked, &video);
    // The advisor counts from VIDEO_TS.IFO, which the gap moved after it was asked.
    const std::int64_t ifoStart =
        tree_.FindAnyFileEntry(u"VIDEO_TS.IFO")->MediaStartLba() - tree_.LayerBreakGap();
    // The gap needs to reach just the next multiple of 16, so it stays below 16.
    EXPECT_LT(tree_.LayerBreakGap(), 16);
    EXPECT_EQ(tree_.ProposedLayerBreakSector() % 16, 0);
    // The proposal counts from the start of VIDEO_TS.IFO. 1,234,567 is 7 above a multiple of 16,
    // so with an IFO that starts on a multiple of 16 the gap would be 9.
    EXPECT_EQ(tree_.ProposedLayerBreakSector(), 1'234'567 + ifoStart + tree_.LayerBreakGap());
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "Optimal Layer Break is in cell 3, around 12:00:00");
    // The upper end is half of the disc less 256 sectors, 2,086,784, again counted from the IFO.
    EXPECT_EQ(FixedAdvisor::range.second, (4'173'824 - 256) / 2 - ifoStart);
    // The lower end falls on a multiple of 16 once the IFO's start is added back.
    EXPECT_EQ((FixedAdvisor::range.first + ifoStart) % 16, 0);
}

} // namespace image_writer_test
} // namespace pelvor
