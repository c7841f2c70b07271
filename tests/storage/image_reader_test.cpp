// Reading back damaged and unusual images: data embedded in file entries, unrecorded extents,
// descriptor areas that overrun their entry, a folder that contains itself, and tables whose
// recorded length is absurd. Images come from the system's own writer and are then patched.
#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage_test_support.h"

namespace pelvor {
namespace image_reader_test {

using namespace test;
namespace fs = std::filesystem;

// Bytes in one sector of the images, so sector n starts at byte n * 2048 of the buffer.
constexpr std::size_t kSector = 2048;

// A test fills source_, turns it into bytes with Build, patches those bytes and hands them to
// Read. Each Read replaces stream_ and tree_, so entries found earlier must not be used after it,
// while log_ keeps growing over all reads of a test.
class ImageReaderTest : public ::testing::Test {
protected:
    // An image of the source folder in memory.
    Bytes Build(bool udf = true) {
        TImageTree tree;
        tree.IncludeIso = tree.IncludeJoliet = true;
        tree.IncludeUdf = udf;
        // With cache_all the file contents go into the image too; Content later compares those
        // bytes, not just the structures.
        tree.CacheStrategy = cache_all;
        tree.SourceRoot = std::filesystem::path(source_.path()).string();
        // EXPECT, because gtest's ASSERT macros return void and do not compile in a function that
        // returns Bytes.
        EXPECT_TRUE(tree.ScanSingle());
        MemoryStream out;
        EXPECT_TRUE(tree.BuildStructures(out));
        return out.data();
    }

    // Reads the image, collecting the log lines.
    bool Read(const Bytes& image) {
        // Kept as a member because Content reads file data from the same stream after Read has
        // returned.
        stream_ = std::make_unique<MemoryStream>(image);
        tree_ = std::make_unique<TImageTree>();
        // Set before reading starts, since the messages the tests look for are raised during
        // ReadFileSystem.
        tree_->OnLog = [this](TImageTree&, TLog_Kind, const std::string& text,
                              const std::vector<FormatArg>& params) {
            log_ += SafeFormatArgs(text, params) + "\n";
        };
        return tree_->ReadFileSystem(stream_.get(), 0);
    }

    // The buffer is 16 bytes larger than the recorded size, so a stream that runs past the end of
    // its file gives a longer result and the comparison fails instead of being cut to fit.
    Bytes Content(const TFileEntry& file) {
        std::unique_ptr<TStream> stream = file.GetMediaReadStream(stream_.get());
        Bytes bytes(static_cast<std::size_t>(file.Size()) + 16);
        const std::int32_t got =
            stream->Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        // A negative result from Read counts as no data and gives an empty vector.
        bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
        return bytes;
    }

    // Offsets of the sectors whose descriptor tag is Tag.
    static std::vector<std::size_t> Tagged(const Bytes& image, std::uint16_t tag) {
        // A sector counts when its first 16 bits are the tag number and byte 4 is the sum, modulo
        // 256, of the other 15 bytes of the 16-byte tag. The sum covers just the tag, so patching
        // a descriptor from byte 16 on leaves it findable.
        std::vector<std::size_t> found;
        for (std::size_t at = 0; at + kSector <= image.size(); at += kSector)
            if (LoadLE16(&image[at]) == tag && image[at + 4] == [&] {
                    std::uint8_t sum = 0;
                    for (int i = 0; i < 16; ++i)
                        if (i != 4) sum = static_cast<std::uint8_t>(sum + image[at + i]);
                    return sum;
                }())
                found.push_back(at);
        return found;
    }

    // The one file entry of a regular file (ICB file type 5).
    static std::size_t FileEntryOfFile(const Bytes& image) {
        // 261 is the tag of a File Entry, and byte 27 is byte 11 of the ICB tag that follows the
        // 16-byte descriptor tag. The first match in sector order wins.
        for (const std::size_t at : Tagged(image, 261))
            if (image[at + 27] == 5) return at;
        ADD_FAILURE() << "no file entry";
        return 0;
    }

    ScratchFolder source_;
    std::unique_ptr<MemoryStream> stream_;
    std::unique_ptr<TImageTree> tree_;
    std::string log_;
};

TEST_F(ImageReaderTest, DataEmbeddedInTheFileEntryIsRead) {
    const Bytes data = Pattern(10, 9);
    WriteFile(source_.file("a.txt"), data);
    Bytes image = Build();
    const std::size_t entry = FileEntryOfFile(image);
    // The extended attributes start at byte 176 and the allocation descriptors follow them, so
    // this length is needed to find where the descriptors begin.
    const std::uint32_t eaLength = LoadLE32(&image[entry + 168]);
    // The low three bits of the ICB flags select the kind of allocation descriptor. They are
    // cleared first, then set to 3, which means that the descriptor area holds the file's data
    // itself; the other flags stay.
    StoreLE16(&image[entry + 34],
              static_cast<std::uint16_t>((LoadLE16(&image[entry + 34]) & ~7) | 3));
    // The area length becomes the 10 bytes of data, which then overwrite the extent descriptors
    // that stood there.
    StoreLE32(&image[entry + 172], 10);
    std::copy(data.begin(), data.end(),
              image.begin() + static_cast<std::ptrdiff_t>(entry + 176 + eaLength));
    ASSERT_TRUE(Read(image)) << log_;
    const TFileEntry* file = tree_->FindMediaFile(u"a.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Content(*file), data);
}

TEST_F(ImageReaderTest, UnrecordedExtentReadsAsZeros) {
    WriteFile(source_.file("a.txt"), Pattern(3000, 1));
    Bytes image = Build();
    const std::size_t entry = FileEntryOfFile(image);
    const std::size_t ad = entry + 176 + LoadLE32(&image[entry + 168]);
    // The top two bits of an extent length give its type and the low 30 bits its bytes. Setting
    // bit 30 turns a recorded extent into one that is allocated but not recorded: a length of
    // 3000, 0x00000BB8, becomes 0x40000BB8.
    StoreLE32(&image[ad], LoadLE32(&image[ad]) | (1u << 30));
    ASSERT_TRUE(Read(image)) << log_;
    const TFileEntry* file = tree_->FindMediaFile(u"a.txt");
    ASSERT_NE(file, nullptr);
    // The pattern is still in the file's sectors, so zeros can come just from honouring the extent
    // type.
    EXPECT_EQ(Content(*file), Bytes(3000, 0));
}

TEST_F(ImageReaderTest, OverlongDescriptorAreaLeavesTheFileOutWithAMessage) {
    WriteFile(source_.file("a.txt"), Pattern(100, 1));
    fs::create_directories(source_.path() / "keep");
    WriteFile(source_.file("keep/b.txt"), Pattern(50, 2));
    Bytes image = Build();
    const std::size_t entry = FileEntryOfFile(image);
    // The first regular file's descriptors claim more than the sector holds.
    StoreLE32(&image[entry + 172], 5000);
    // The result is not checked here; what counts is the message, and that one of the two files is
    // left whichever entry was patched.
    Read(image);
    EXPECT_NE(log_.find("cannot be read"), std::string::npos) << log_;
    EXPECT_EQ(tree_->TotalFilecount(), 1);
}

TEST_F(ImageReaderTest, FolderThatContainsItselfEndsWithAnError) {
    fs::create_directories(source_.path() / "sub");
    WriteFile(source_.file("sub/x.txt"), Pattern(5, 1));
    WriteFile(source_.file("top.txt"), Pattern(7, 2));
    Bytes image = Build();
    // The identifier of "sub" is pointed at the root folder's entry.
    const std::vector<std::size_t> fileSets = Tagged(image, 256);
    ASSERT_FALSE(fileSets.empty());
    // Byte 400 of the File Set Descriptor starts the root folder's address: four bytes of length,
    // then the block number.
    const std::uint32_t rootBlock = LoadLE32(&image[fileSets.front() + 404]);
    // The leading 8 says that the characters take 8 bits each; it counts towards the identifier
    // length, hence 4 for a name of three letters.
    const std::uint8_t name[] = {8, 's', 'u', 'b'};
    bool patched = false;
    // Identifiers lie one after another inside a folder's data and need not start a sector, so the
    // search goes byte by byte instead of through Tagged. The name follows the 38 fixed bytes and
    // the implementation use area, whose length is at byte 36.
    for (std::size_t at = 0; at + 42 <= image.size() && !patched; ++at)
        if (LoadLE16(&image[at]) == 257 && image[at + 19] == 4 &&
            std::equal(name, name + 4, &image[at + 38 + LoadLE16(&image[at + 36])])) {
            StoreLE32(&image[at + 24], rootBlock);
            patched = true;
        }
    // Without this check a search that finds nothing would leave the image intact and test
    // nothing.
    ASSERT_TRUE(patched);
    Read(image);
    EXPECT_NE(log_.find("listed more than once"), std::string::npos) << log_;
    EXPECT_NE(tree_->FindMediaFile(u"top.txt"), nullptr);
    EXPECT_EQ(tree_->TotalDirCount(), 1);
}

TEST_F(ImageReaderTest, AbsurdPathTableLengthIsRefusedBeforeReading) {
    WriteFile(source_.file("a.txt"), Pattern(5, 1));
    Bytes image = Build(false);
    // Every ISO 9660 descriptor (primary and Joliet) claims a 4 GiB path table.
    for (std::size_t at = 16 * kSector; image[at] != 255; at += kSector) {
        // The length is stored twice, little-endian and then big-endian; both get the same value
        // so that the two halves still agree.
        StoreLE32(&image[at + 132], 0xFFFFFFF0);
        StoreBE32(&image[at + 136], 0xFFFFFFF0);
    }
    EXPECT_FALSE(Read(image));
    EXPECT_NE(log_.find("path table"), std::string::npos) << log_;
}

TEST_F(ImageReaderTest, MalformedDirectoryRecordIsReported) {
    WriteFile(source_.file("a.txt"), Pattern(5, 1));
    WriteFile(source_.file("b.txt"), Pattern(6, 2));
    Bytes image = Build(false);
    // In the root's Joliet table the record after "." and ".." claims to be shorter than its
    // fixed part.
    const std::size_t joliet = 17 * kSector;
    // Sector 17 follows the primary descriptor at 16 and must be of type 2, the supplementary
    // descriptor that carries Joliet.
    ASSERT_EQ(image[joliet], 2);
    // The root's directory record sits at byte 156 of the descriptor, and the sector of its table
    // at byte 2 of that record.
    const std::size_t table = std::size_t{LoadLE32(&image[joliet + 156 + 2])} * kSector;
    // The first byte of a record is its length, so adding it steps to the next one: over "." here,
    // over ".." on the next line.
    std::size_t record = table + image[table];
    record += image[record];
    // The fixed part of a record is 33 bytes, so a length of 20 ends before the identifier begins.
    image[record] = 20;
    EXPECT_FALSE(Read(image));
    EXPECT_NE(log_.find("malformed directory record"), std::string::npos) << log_;
}

TEST_F(ImageReaderTest, RecordDateOutOfRangeGivesZeroTimes) {
    WriteFile(source_.file("a.txt"), Pattern(5, 1));
    Bytes image = Build(false);
    const std::size_t joliet = 17 * kSector;
    const std::size_t table = std::size_t{LoadLE32(&image[joliet + 156 + 2])} * kSector;
    std::size_t record = table + image[table];
    record += image[record];    // past "." and ".."
    image[record + 18 + 1] = 0; // month 0
    // A bad date must not cost the file: reading succeeds and just the times fall back to 0.
    ASSERT_TRUE(Read(image)) << log_;
    const TFileEntry* file = tree_->FindMediaFile(u"a.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->UTCModificationTime(), 0);
    EXPECT_EQ(file->UTCCreationTime(), 0);
}

TEST_F(ImageReaderTest, DvdVideoModeTakesOnlyDvdVideoFilesFromUdf) {
    fs::create_directories(source_.path() / "VIDEO_TS");
    fs::create_directories(source_.path() / "AUDIO_TS");
    fs::create_directories(source_.path() / "DATA");
    WriteFile(source_.file("VIDEO_TS/VIDEO_TS.IFO"), Pattern(3000, 1));
    WriteFile(source_.file("VIDEO_TS/VTS_01_1.VOB"), Pattern(5000, 2));
    WriteFile(source_.file("VIDEO_TS/notes.txt"), Pattern(10, 3));
    WriteFile(source_.file("DATA/x.bin"), Pattern(10, 4));
    WriteFile(source_.file("top.txt"), Pattern(10, 5));
    const Bytes image = Build();
    stream_ = std::make_unique<MemoryStream>(image);
    tree_ = std::make_unique<TImageTree>();
    // Read makes its own tree and starts at once, so this test sets up the tree by hand to turn
    // the switch on before reading.
    tree_->rfs_OnlyVideoDvdFiles = true;
    ASSERT_TRUE(tree_->ReadFileSystem(stream_.get(), 0));
    EXPECT_EQ(tree_->TotalDirCount(), 2);
    // The two are the IFO and the VOB; notes.txt is left out although it lies in VIDEO_TS.
    EXPECT_EQ(tree_->TotalFilecount(), 2);
    const TFileEntry* ifo = tree_->FindMediaFile(u"VIDEO_TS\\VIDEO_TS.IFO");
    ASSERT_NE(ifo, nullptr);
    EXPECT_EQ(tree_->VideoDVDStartSector(), static_cast<std::int32_t>(ifo->MediaStartLba()));
    EXPECT_NE(tree_->FindMediaFile(u"VIDEO_TS\\VTS_01_1.VOB"), nullptr);

    // Without UDF the mode reads no tree at all.
    const Bytes isoOnly = Build(false);
    stream_ = std::make_unique<MemoryStream>(isoOnly);
    tree_ = std::make_unique<TImageTree>();
    tree_->rfs_OnlyVideoDvdFiles = true;
    // An image without UDF is no error in this mode: the call succeeds and the tree stays empty.
    EXPECT_TRUE(tree_->ReadFileSystem(stream_.get(), 0));
    EXPECT_TRUE(tree_->rootdir().Empty());
}

// A file's creation time comes back from every UDF revision: from the file-times attribute
// of a File Entry (1.02 to 2.01), from the Extended File Entry's own field (2.50, 2.60).
TEST_F(ImageReaderTest, UdfCreationTimeRoundTrip) {
    // Two different dates, so a reader that returned the modification time as the creation time
    // would be caught.
    TDateTime created = 0, changed = 0;
    ASSERT_TRUE(TryEncodeDateTime({2019, 1, 1, 10, 0, 0, 0}, created));
    ASSERT_TRUE(TryEncodeDateTime({2021, 5, 5, 10, 0, 0, 0}, changed));
    WriteFile(source_.file("a.bin"), Pattern(100));
    for (const TUDF_Revision revision : {UDF_102, UDF_150, UDF_200, UDF_201, UDF_250, UDF_260}) {
        TImageTree tree;
        tree.IncludeUdf = true;
        tree.UDF_Rev = revision;
        tree.CacheStrategy = cache_all;
        TFindData fd;
        fd.FileName = "a.bin";
        fd.Size = 100;
        TFileEntry& file = tree.rootdir().AddFile(source_.file("a.bin"), fd);
        // Changing a copy of the entry's own times keeps the fields that are not set here.
        TOn_Media_File_Time times = file.Time();
        times.Creation_time = created;
        times.Access_time = times.modification_time = times.attributes_time = changed;
        file.SetTime(times);
        MemoryStream out;
        ASSERT_TRUE(tree.BuildStructures(out));
        ASSERT_TRUE(Read(out.data())) << log_;
        const TFileEntry* back = tree_->FindMediaFile(u"a.bin");
        ASSERT_NE(back, nullptr);
        // A TDateTime counts days, so 1.0 / 86400 allows a difference of one second.
        EXPECT_NEAR(back->UTCCreationTime(), created, 1.0 / 86400) << int(revision);
        EXPECT_NEAR(back->UTCAttributesTime(), changed, 1.0 / 86400) << int(revision);
    }
}

TEST_F(ImageReaderTest, SessionLimitFollowsASessionReadBack) {
    WriteFile(source_.file("a.bin"), Pattern(10));
    ASSERT_TRUE(Read(Build()));
    // The limit is accepted because a session was read before; Clear then forgets both numbers
    // along with it.
    EXPECT_TRUE(tree_->SetSessionLimit(5000, 1000));
    EXPECT_EQ(tree_->NewSessionStartLba(), 5000u);
    EXPECT_EQ(tree_->NewSessionFreeBlocks(), 1000);
    tree_->Clear();
    EXPECT_EQ(tree_->NewSessionStartLba(), 0u);
    EXPECT_EQ(tree_->NewSessionFreeBlocks(), 0);
}

TEST_F(ImageReaderTest, NothingRecognisedAddsNothing) {
    // Three kinds of input without a file system: sectors of patterned data, a buffer shorter than
    // one sector, and a path that does not exist.
    EXPECT_FALSE(Read(Pattern(64 * kSector, 3)));
    EXPECT_TRUE(tree_->rootdir().Empty());
    EXPECT_FALSE(Read(Bytes(100, 0)));
    EXPECT_FALSE(tree_->ReadIso("/no/such/image.iso"));
}

} // namespace image_reader_test
} // namespace pelvor
