// Images written by independent tools (genisoimage, xorriso, mkudffs) and by the system's own
// writer, read back by the system: the tree, the sizes and the bytes must agree with the
// source folder and with what isoinfo, xorriso, 7z and udfinfo list. The set-up installs the
// tools, so a missing one fails the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage_test_support.h"
#include "tests/common/peer_tools.h"

namespace pelvor {
namespace image_reader_interop_test {

using namespace test;

// Relative paths ("/" after folders) and sizes of what the tree read back.
void ListTree(const TDirEntry& dir, const std::string& prefix, Listing& listing) {
    // Folders get size 0 and a trailing "/", the form ListSource uses, so the two listings can be
    // compared directly. A folder is entered under its own name before its content, which is how
    // an empty one shows up at all.
    for (std::int32_t i = 0; i < dir.FileCount(); ++i)
        listing[prefix + Utf16ToUtf8(dir.GetFileList(i).JolietName())] = dir.GetFileList(i).Size();
    for (std::int32_t i = 0; i < dir.DirCount(); ++i) {
        const std::string name = prefix + Utf16ToUtf8(dir.GetDirList(i).JolietName()) + "/";
        listing[name] = 0;
        ListTree(dir.GetDirList(i), name, listing);
    }
}

// The root itself gets no entry. Counts reported by tools that include it are therefore one
// higher.
Listing TreeListing(const TImageTree& tree) {
    Listing listing;
    ListTree(tree.rootdir(), "", listing);
    return listing;
}

// Every file read through the tree holds the bytes of its source.
void ExpectContentsOf(const TDirEntry& dir, const fs::path& folder) {
    // Walks the tree that was read, not the source, so a file absent from the tree goes unnoticed
    // here. The callers compare the listings first for that reason.
    for (std::int32_t i = 0; i < dir.FileCount(); ++i) {
        const TFileEntry& file = dir.GetFileList(i);
        const fs::path source = folder / Utf16ToUtf8(file.JolietName());
        EXPECT_EQ(ReadThroughTree(file), ReadFile(source.string())) << source;
        EXPECT_TRUE(file.Imported());
    }
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        ExpectContentsOf(dir.GetDirList(i), folder / Utf16ToUtf8(dir.GetDirList(i).JolietName()));
}

const char* RevisionText(TUDF_Revision revision) {
    static const std::map<TUDF_Revision, const char*> kTexts = {
        {UDF_102, "1.02"}, {UDF_150, "1.50"}, {UDF_200, "2.00"},
        {UDF_201, "2.01"}, {UDF_250, "2.50"}, {UDF_260, "2.60"}};
    const auto found = kTexts.find(revision);
    // A revision outside the table becomes "none", a text that udfinfo's output will not contain
    // as a revision, so a check built on it fails instead of crashing.
    return found == kTexts.end() ? "none" : found->second;
}

// One source folder serves the whole suite; peers and the system's own writer make images from it,
// placed beside "src" under names that do not repeat between tests. Most tests then hand an image
// to ExpectReadsAsSource and go on to examine the tree it filled.
class ImageReaderInteropTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder();
        const fs::path src = Source();
        fs::create_directories(src / "sub" / "deeper" / "deepest");
        fs::create_directories(src / "empty folder");
        WriteFile((src / "empty.dat").string(), {});
        WriteFile((src / "one.bin").string(), Pattern(1));
        // The sizes surround the sector boundary: 0 and 1 byte, exactly one sector of 2048, and
        // 2049, where a second sector holds a single byte.
        WriteFile((src / "sector.bin").string(), Pattern(2048, 1));
        WriteFile((src / "sub" / "sector plus.bin").string(), Pattern(2049, 2));
        // The 300,000 bytes end inside the 147th sector. Several tests look this file up by path,
        // and the multisession test also relies on its exact size.
        WriteFile((src / "sub" / "deeper" / "big.bin").string(), Pattern(300'000, 3));
        WriteFile((src / "sub" / "deeper" / "deepest" / "small.txt").string(), Pattern(10, 4));
        // A name of 100 characters exceeds the 64 that Joliet normally permits, which is why the
        // peers are run with -joliet-long on this folder.
        WriteFile((src / (std::string(96, 'n') + ".txt")).string(), Pattern(300, 5));
        WriteFile((src / "caf\u00e9 \u00e9t\u00e9.txt").string(), Pattern(500, 6));
        WriteFile((src / "\u041f\u0440\u0438\u0432\u0435\u0442.txt").string(), Pattern(700, 7));
        WriteFile((src / "\u65e5\u672c\u8a9e.txt").string(), Pattern(900, 8));
        fs::create_directories(src / "many");
        // Sizes climb in steps of 41 up to 2993 for f73 and start again at 34 for f74, with f0
        // empty, so the folder mixes files of no, one and two sectors.
        for (int i = 0; i < 150; ++i)
            WriteFile(
                (src / "many" / ("f" + std::to_string(i) + ".txt")).string(),
                Pattern(static_cast<std::size_t>(i * 41 % 3000), static_cast<std::uint8_t>(i)));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static fs::path Source() { return folder_->path() / "src"; }
    static fs::path ImagePath(const std::string& name) { return folder_->path() / name; }

    // The command carries the tool and its options; output and source are appended here. A failed
    // run is recorded, but the path is returned all the same, and reading it then fails in the
    // caller.
    static fs::path MakeWithPeer(const std::string& name, const std::string& command) {
        const fs::path image = ImagePath(name);
        const Result made = RunPeer(command + " -o " + Quote(image) + " " + Quote(Source()));
        EXPECT_EQ(made.Status, 0) << made.Output;
        return image;
    }

    static fs::path MakeWithOwnWriter(const std::string& name, TUDF_Revision revision,
                                      bool udf = true) {
        TImageTree tree;
        tree.UDF_Rev = revision;
        // As UDF 2.50 and 2.60 are written without ISO 9660 and Joliet, the reader has nothing but
        // the UDF structures to go by in those images.
        const bool bridge = revision != UDF_250 && revision != UDF_260;
        tree.IncludeIso = tree.IncludeJoliet = bridge;
        tree.IncludeUdf = udf;
        tree.CacheStrategy = cache_all;
        tree.Volume().SetVolumeId("READBACK");
        tree.SourceRoot = std::filesystem::path(Source()).string();
        EXPECT_TRUE(tree.ScanSingle());
        const fs::path image = ImagePath(name);
        EXPECT_TRUE(tree.BuildStructures(image.string(), true));
        return image;
    }

    // Reads the image and checks tree, sizes and bytes against the source folder.
    static void ExpectReadsAsSource(TImageTree& tree, const fs::path& image) {
        ASSERT_TRUE(tree.ReadIso(image.string())) << image;
        EXPECT_EQ(TreeListing(tree), ListSource(Source())) << image;
        ExpectContentsOf(tree.rootdir(), Source());
        // The prefix names the image the entries come from, and it starts the access path of each
        // file: "iso<image>" followed by "\sub\deeper\big.bin".
        EXPECT_EQ(tree.FileAccessPrefix, "iso<" + image.string() + ">");
    }

    // Static because the suite's set-up and tear-down are static and gtest makes a new fixture
    // object for each test. It owns the folder from set-up to tear-down.
    static ScratchFolder* folder_;
};

ScratchFolder* ImageReaderInteropTest::folder_ = nullptr;

TEST_F(ImageReaderInteropTest, GenisoimageUdfIsReadThroughUdf) {
    const fs::path image =
        MakeWithPeer("g-udf.iso", "genisoimage -quiet -J -joliet-long -udf -V GENUDF");
    TImageTree tree;
    ExpectReadsAsSource(tree, image);
    // A partition start other than 0 shows that the UDF structures were found; the images without
    // UDF are expected to leave it at 0. The ISO 9660 volume name is filled in as well, even
    // though the files come from UDF.
    EXPECT_NE(tree.PrecedentSessionVolume().Udf.PartitionStart, 0u);
    EXPECT_EQ(tree.PrecedentSessionVolume().Iso.VolumeId, "GENUDF");
    // Files read from UDF carry no ISO flags; their access path starts with the prefix.
    const TFileEntry* file = tree.FindMediaFile(u"sub\\deeper\\big.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Attributes(), 0u);
    EXPECT_EQ(file->OriginalFilePath(), "iso<" + image.string() + ">\\sub\\deeper\\big.bin");

    // isoinfo's Joliet listing gives the same sizes (it prints only ASCII names faithfully).
    const Result listing = RunPeer("isoinfo -J -l -i " + Quote(image));
    ASSERT_EQ(listing.Status, 0) << listing.Output;
    const IsoinfoListing theirs = ParseIsoinfo(listing.Output);
    const Listing ours = TreeListing(tree);
    // isoinfo counts the root among its folders and our listing does not, hence minus one.
    EXPECT_EQ(theirs.Files.size() + theirs.Folders - 1, ours.size());
    for (const auto& [path, size] : ours) {
        // Folders are left out because the parsed files do not contain them, non-ASCII names
        // because isoinfo does not print them faithfully. The count above includes both.
        if (path.back() == '/' ||
            std::any_of(path.begin(), path.end(), [](char c) { return c & 0x80; }))
            continue;
        const auto found = theirs.Files.find("/" + path);
        ASSERT_NE(found, theirs.Files.end()) << path;
        EXPECT_EQ(found->second, size) << path;
    }
}

TEST_F(ImageReaderInteropTest, JolietTreesOfGenisoimageAndXorriso) {
    const std::pair<const char*, const char*> kMakers[] = {
        {"g-joliet.iso", "genisoimage -quiet -J -joliet-long"},
        {"x-joliet.iso", "xorriso -as mkisofs -quiet -J -joliet-long"},
    };
    // Neither tool is asked for UDF here, so the reader has to fall back on Joliet. The two checks
    // after the read tell which path it took: no UDF partition, but a Joliet descriptor at a
    // sector other than 0.
    for (const auto& [name, command] : kMakers) {
        const fs::path image = MakeWithPeer(name, command);
        TImageTree tree;
        ExpectReadsAsSource(tree, image);
        EXPECT_EQ(tree.PrecedentSessionVolume().Udf.PartitionStart, 0u);
        EXPECT_NE(tree.PrecedentSessionVolume().Joliet.VDLba, 0u);
    }
    // Uses the second image left by the loop, so the loop has to run first and its file name has
    // to stay the same.
    const Result xorriso =
        RunPeer("xorriso -indev " + Quote(ImagePath("x-joliet.iso")) + " -find / -exec lsdl");
    ASSERT_EQ(xorriso.Status, 0) << xorriso.Output;
    TImageTree tree;
    ASSERT_TRUE(tree.ReadIso(ImagePath("x-joliet.iso").string()));
    EXPECT_EQ(TreeListing(tree), ParseXorriso(xorriso.Output));
}

// Builds its own source and stands outside the fixture, whose folder has no such names. The host's
// file system must itself tell letter case apart, or the three folders would be one.
TEST(ImageReaderCaseInteropTest, FoldersDifferingOnlyInLetterCaseStayApart) {
    ScratchFolder folder;
    const fs::path source = folder.path() / "src";
    std::uint8_t seed = 1;
    for (const char* name : {"Dir", "dir", "DIR"}) {
        fs::create_directories(source / name);
        // The three files have one name and one size, so a listing cannot show whether their
        // folders were swapped. The differing seeds make the content check show it.
        WriteFile((source / name / "x.txt").string(), Pattern(10, seed++));
    }
    const std::pair<const char*, const char*> kMakers[] = {
        {"g-joliet.iso", "genisoimage -quiet -J"},
        {"g-udf.iso", "genisoimage -quiet -J -udf"},
        {"x-joliet.iso", "xorriso -as mkisofs -quiet -J"},
    };
    for (const auto& [name, command] : kMakers) {
        const fs::path image = folder.path() / name;
        const Result made =
            RunPeer(std::string(command) + " -o " + Quote(image) + " " + Quote(source));
        ASSERT_EQ(made.Status, 0) << made.Output;
        TImageTree tree;
        ASSERT_TRUE(tree.ReadIso(image.string())) << name;
        // If the reader merged folders regardless of letter case, fewer than the six expected
        // entries, three folders and three files, would remain.
        EXPECT_EQ(TreeListing(tree), ListSource(source)) << name;
        ExpectContentsOf(tree.rootdir(), source);
        // One output folder for each image keeps the extractions apart, since all three images
        // hold the same paths.
        const fs::path out = folder.path() / (std::string(name) + ".7z");
        const Result extract = RunPeer("7z x -y -o" + Quote(out) + " " + Quote(image));
        ASSERT_EQ(extract.Status, 0) << extract.Output;
        EXPECT_EQ(TreeListing(tree), ListSource(out)) << name;
    }
}

TEST_F(ImageReaderInteropTest, PlainIso9660TreeAgreesWithIsoinfo) {
    // Without -J or -udf the image has just the ISO 9660 tree, whose names are shortened and in
    // capitals. They no longer match the source folder, so isoinfo's listing is the reference here
    // in place of ExpectReadsAsSource.
    const fs::path image = MakeWithPeer("g-plain.iso", "genisoimage -quiet");
    TImageTree tree;
    ASSERT_TRUE(tree.ReadIso(image.string()));
    EXPECT_EQ(tree.PrecedentSessionVolume().Joliet.VDLba, 0u);
    const Result listing = RunPeer("isoinfo -l -i " + Quote(image));
    ASSERT_EQ(listing.Status, 0) << listing.Output;
    // isoinfo shows the version suffix that the reader removes.
    Listing theirs;
    for (const auto& [path, size] : ParseIsoinfo(listing.Output).Files)
        theirs[path.substr(1, path.size() - 3)] = size;
    Listing ours;
    for (const auto& [path, size] : TreeListing(tree))
        if (path.back() != '/') ours[path] = size;
    EXPECT_EQ(ours, theirs);
    // The contents are tested on one file whose ISO 9660 path is known, as the other names cannot
    // simply be mapped back to their sources.
    EXPECT_EQ(ReadThroughTree(*tree.FindMediaFile(u"SUB\\DEEPER\\BIG.BIN")),
              ReadFile((Source() / "sub" / "deeper" / "big.bin").string()));
}

TEST_F(ImageReaderInteropTest, OwnImagesOfEveryLayout) {
    for (const TUDF_Revision revision : {UDF_102, UDF_201, UDF_250, UDF_260}) {
        const fs::path image =
            MakeWithOwnWriter(std::string("own-") + RevisionText(revision) + ".iso", revision);
        TImageTree tree;
        ExpectReadsAsSource(tree, image);
        const TUdfParameters& udf = tree.PrecedentSessionVolume().Udf;
        EXPECT_EQ(udf.VolumeId, "READBACK");
        const Result info = RunPeer("udfinfo " + Quote(image));
        ASSERT_EQ(info.Status, 0) << info.Output;
        // Compares with the revision the reader found, not with the one asked of the writer. The
        // two may differ: a volume written as 2.01 or 2.60 declares 2.00 or 2.50 as needed for
        // reading, and udfinfo prints that.
        EXPECT_NE(info.Output.find("udfrev=" + std::string(RevisionText(udf.Revision)) + "\n"),
                  std::string::npos)
            << info.Output;
        EXPECT_NE(info.Output.find("numfiles=" + std::to_string(tree.TotalFilecount()) + "\n"),
                  std::string::npos);
        // The volume's own count includes the root directory, TotalDirCount does not.
        EXPECT_NE(info.Output.find("numdirs=" + std::to_string(tree.TotalDirCount() + 1) + "\n"),
                  std::string::npos);
        const Result sevenZip = RunPeer("7z l -slt " + Quote(image));
        ASSERT_EQ(sevenZip.Status, 0) << sevenZip.Output;
        EXPECT_EQ(TreeListing(tree), Parse7z(sevenZip.Output));
    }
}

// The last sector holding anything: where a write-once volume keeps its allocation table.
std::uint64_t LastRecordedSector(const fs::path& image) {
    // Loads the whole image, so it suits small ones. The length must be a multiple of 2048,
    // because each step looks at a full sector. An image of zeros gives 0, the same as one with
    // data in sector 0 alone.
    const Bytes bytes = ReadFile(image.string());
    std::uint64_t last = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 2048)
        if (std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 2048),
                        [](std::uint8_t b) { return b != 0; }))
            last = at / 2048;
    return last;
}

TEST_F(ImageReaderInteropTest, EmptyMkudffsVolumesOfEveryRevision) {
    // mkudffs writes 2.50 and 2.60 only for write-once media, with a virtual partition.
    const std::pair<const char*, const char*> kVolumes[] = {
        {"hd", "1.02"},   {"hd", "1.50"},   {"hd", "2.00"},  {"hd", "2.01"},
        {"dvdr", "2.50"}, {"dvdr", "2.60"}, {"cdr", "1.50"}, {"dvdrw", "1.50"},
    };
    for (const auto& [media, revision] : kVolumes) {
        const std::string label = std::string("EMPTY_") + media;
        // Media type and revision both go into the name, since "hd" occurs with four revisions.
        const fs::path image = ImagePath(std::string("mkudffs-") + media + revision + ".img");
        {
            // mkudffs formats an existing file and takes the volume's size from it. 4 << 20 is
            // 4,194,304 bytes, or 2048 blocks of 2048. The new file reads as zeros, so any other
            // content found later comes from mkudffs.
            std::ofstream(image).close();
            fs::resize_file(image, 4 << 20);
        }
        const Result made =
            RunPeer(std::string("mkudffs -b 2048 -m ") + media + " --udfrev=" + revision +
                    " --label=" + label + " " + Quote(image));
        ASSERT_EQ(made.Status, 0) << made.Output;
        TImageTree tree;
        ASSERT_TRUE(tree.ReadIso(image.string())) << media << " " << revision;
        EXPECT_TRUE(tree.rootdir().Empty() ||
                    tree.TotalFilecount() == 1) // sparable media list their spare area
            << media << " " << revision;
        EXPECT_EQ(tree.PrecedentSessionVolume().Udf.VolumeId, label);
        // True for "dvdr" and "cdr". The conversion to std::string makes this a comparison of
        // text; two plain char pointers would be compared by address.
        const bool writeOnce = std::string(media) != "hd" && std::string(media) != "dvdrw";
        // On a write-once volume the allocation table lies in the last recorded block, far before
        // the end of this mostly empty file, so udfinfo is told where to find it. The other media
        // need no such hint.
        const Result info = RunPeer(
            "udfinfo " +
            (writeOnce ? "--vatblock=" + std::to_string(LastRecordedSector(image)) + " " : "") +
            Quote(image));
        ASSERT_EQ(info.Status, 0) << info.Output;
        EXPECT_NE(info.Output.find(
                      "udfrev=" +
                      std::string(RevisionText(tree.PrecedentSessionVolume().Udf.Revision)) + "\n"),
                  std::string::npos)
            << media << " " << revision << "\n"
            << info.Output;
    }
}

TEST_F(ImageReaderInteropTest, EachSessionOfAMultisessionImage) {
    const fs::path image = ImagePath("multisession.iso");
    // With -dev the same image is both loaded and written to, so the second commit adds a session
    // behind the first instead of replacing it.
    const std::string add = "xorriso -dev " + Quote(image) + " -joliet on -map ";
    ASSERT_EQ(RunPeer(add + Quote(Source() / "sub") + " /first -commit").Status, 0);
    ASSERT_EQ(RunPeer(add + Quote(Source() / "one.bin") + " /second.bin -commit").Status, 0);
    const Result toc = RunPeer("xorriso -indev " + Quote(image) + " -toc");
    std::vector<std::uint32_t> starts;
    // Captures the start sector, the second number of a session's line in the table of contents.
    // The first number is the session's index and is skipped.
    static const std::regex session(R"(ISO session\s*:\s*\d+\s*,\s*(\d+)\s*,)");
    for (std::sregex_iterator it(toc.Output.begin(), toc.Output.end(), session), end; it != end;
         ++it)
        starts.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1].str())));
    ASSERT_EQ(starts.size(), 2u) << toc.Output;

    // The medium is held once in memory and lent to both trees and to their streams as a plain
    // pointer, so it has to outlive them.
    auto medium = std::make_unique<MemoryStream>(ReadFile(image.string()));
    for (const std::uint32_t start : starts) {
        TImageTree tree;
        ASSERT_TRUE(tree.ReadFileSystem(medium.get(), start)) << start;
        EXPECT_EQ(tree.PrecedentSessionStartLba(), start);
        // The folder "sub" was mapped to "/first", so its content lies directly below that name.
        // The file is expected from both starts, because the later session's tree still lists what
        // the first one recorded.
        const TFileEntry* deep = tree.FindMediaFile(u"first\\deeper\\big.bin");
        ASSERT_NE(deep, nullptr) << start;
        std::unique_ptr<TStream> bytes = deep->GetMediaReadStream(medium.get());
        Bytes content(300'000);
        ASSERT_EQ(bytes->Read(content.data(), 300'000), 300'000);
        EXPECT_EQ(content, ReadFile((Source() / "sub" / "deeper" / "big.bin").string()));
        // Only the later session holds the file added last.
        EXPECT_EQ(tree.FindMediaFile(u"second.bin") != nullptr, start == starts.back()) << start;
    }
}

TEST_F(ImageReaderInteropTest, FileOfSeveralExtentsIsOneFile) {
    // Over 4 GiB, ISO 9660 and Joliet record a file in several extents of one name.
    constexpr std::int64_t kHugeSize = 4'831'838'208;
    // Has its own folder, so that the giant does not end up in the images the other tests build
    // from the shared source.
    ScratchFolder source;
    const int fd = ::open(source.file("huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "start", 5, 0), 5);
    ASSERT_EQ(::pwrite(fd, "end", 3, kHugeSize - 3), 3);
    ::close(fd);
    TImageTree writer;
    writer.IncludeIso = writer.IncludeJoliet = true;
    writer.CacheStrategy = cache_all;
    writer.SourceRoot = std::filesystem::path(source.path()).string();
    ASSERT_TRUE(writer.ScanSingle());
    const fs::path image = ImagePath("multi-extent.iso");
    ASSERT_TRUE(writer.BuildStructures(image.string(), true));

    TImageTree tree;
    ASSERT_TRUE(tree.ReadIso(image.string()));
    ASSERT_EQ(tree.TotalFilecount(), 1);
    const TFileEntry& file = tree.rootdir().GetFileList(0);
    EXPECT_EQ(file.Size(), kHugeSize);
    // A single extent cannot record 4.5 GiB in a 32-bit length. The count of one file above shows
    // that the extents were joined, this check that they are all kept.
    EXPECT_GE(file.Fragments().size(), 2u);
    const Result listing = RunPeer("isoinfo -J -l -i " + Quote(image));
    EXPECT_EQ(ParseIsoinfo(listing.Output).Files.at("/huge.bin"), kHugeSize);
    // No medium is passed, unlike in the multisession test: the tree was read from an image by
    // path, and the stream has to be opened from there.
    std::unique_ptr<TStream> stream = file.GetMediaReadStream(nullptr);
    ASSERT_NE(stream, nullptr);
    char tail[3] = {};
    // Offset 4,831,838,205 is beyond the range of 32 bits and lies in the last extent, so the read
    // succeeds only if the position is carried in 64 bits and translated across the extents.
    stream->Seek(kHugeSize - 3, TSeekOrigin::soBeginning);
    ASSERT_EQ(stream->Read(tail, 3), 3);
    EXPECT_EQ(std::string(tail, 3), "end");
}

} // namespace image_reader_interop_test
} // namespace pelvor
