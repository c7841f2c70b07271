// Images written by the system, read by independent tools: isoinfo (genisoimage), xorriso,
// 7z and udfinfo (udftools). The set-up installs them, so a missing tool fails the test.
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <unistd.h>

#include "foundation/unicode_text.h"
#include "storage/image_layout.h"
#include "storage/image_tree.h"
#include "storage_test_support.h"
#include "tests/common/peer_tools.h"

namespace pelvor {
namespace image_interop_test {

namespace fs = std::filesystem;
using namespace test;

// The value lies above 4,294,967,295, the most a 32-bit length field can hold, so ISO 9660 and
// Joliet cannot describe the file with one extent. A 32-bit variable would not hold it either,
// hence the explicit 64-bit type.
constexpr std::int64_t kHugeSize = 4'831'838'208; // 4.5 GiB, sparse
// The set-up, the 7z call and the diff call all build on this name. The ISO 9660 check spells it
// separately in capitals as "/HUGE.BIN", so a change here has to be made there too.
const std::string kHuge = "huge.bin";

// The tests share one source folder, built once for the suite, and write their own images from it
// under different names. None of them changes the source, so ListSource(Source()) gives the
// expected listing at any moment. Images and extracted trees are placed beside "src", not in it;
// otherwise a later scan would take them in as source files.
class ImageInteropTest : public ::testing::Test {
protected:
    // The names and sizes are picked for the limits of the three file systems. A file or folder
    // added here needs no change in the tests, since they derive their expected counts and
    // listings from the folder itself.
    static void SetUpTestSuite() {
        folder_ = new test::ScratchFolder();
        const fs::path src = Source();
        // Ten nested folders go deeper than the eight directory levels that ISO 9660 allows in its
        // basic form. The file at the bottom makes the whole chain matter to listings and
        // extraction alike.
        fs::path deep = src;
        for (int i = 1; i <= 10; ++i)
            deep /= "level" + std::to_string(i);
        fs::create_directories(deep);
        test::WriteFile((deep / "bottom.txt").string(), test::Pattern(10));
        // Neither of these two has any data to lead a reader to it: the folder must survive
        // through its directory entry alone, and the zero-length file must still be listed and
        // extracted.
        fs::create_directories(src / "empty folder");
        test::WriteFile((src / "empty.dat").string(), {});
        test::WriteFile((src / (std::string(96, 'n') + ".txt")).string(), test::Pattern(300));
        // This name has 106 + 4 = 110 characters, or 220 bytes in Joliet. With the 33 fixed bytes
        // and one pad byte of a directory record that makes 254, just inside the 255 its length
        // byte can express. One more character would not fit.
        test::WriteFile((src / (std::string(106, 'j') + ".txt")).string(), test::Pattern(301));
        // The characters in these Latin names lie below U+0100, which UDF can store in one byte
        // each. The Cyrillic and Japanese names that follow need two bytes per character, so both
        // encodings occur in the image.
        fs::create_directories(src / "Ordner \u00e4\u00f6\u00fc");
        test::WriteFile(
            (src / "Ordner \u00e4\u00f6\u00fc" / "caf\u00e9 \u00e9t\u00e9.txt").string(),
            test::Pattern(5000, 1));
        test::WriteFile((src / "\u041f\u0440\u0438\u0432\u0435\u0442.txt").string(),
                        test::Pattern(7000, 2));
        test::WriteFile((src / "\u65e5\u672c\u8a9e.txt").string(), test::Pattern(9000, 3));
        // ISO 9660 names have no space, and replacing it with an underscore would make this name
        // equal to the next one. The sizes 11 and 12 differ so that a mix-up also shows in a
        // listing.
        test::WriteFile((src / "a b.txt").string(), test::Pattern(11, 4));
        test::WriteFile((src / "a_b.txt").string(), test::Pattern(12, 5));
        fs::create_directories(src / "many");
        // Three hundred directory records of more than 33 bytes each cannot fit one 2048-byte
        // sector, so this folder's directory spans several. Sizes run from 0 for f0 up to 4995 for
        // f135 and wrap to 32 for f136; the seed wraps at 256, so f256 uses seed 0 again.
        for (int i = 0; i < 300; ++i)
            test::WriteFile((src / "many" / ("f" + std::to_string(i) + ".txt")).string(),
                            test::Pattern(static_cast<std::size_t>(i * 37 % 5000),
                                          static_cast<std::uint8_t>(i)));
        // 3,000,000 bytes fill 1464 sectors and part of one more, so a reader has to stop at the
        // recorded size and not at a sector boundary.
        test::WriteFile((src / "big.bin").string(), test::Pattern(3'000'000, 6));
        // A sparse file over 4 GiB with data at its start and end.
        const int fd = ::open((src / kHuge).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "start", 5, 0), 5);
        // Writing at offset 4,831,838,205 sets the file's length and leaves a hole after "start"
        // that reads as zeros. The content never has to exist in memory, as it would for
        // WriteFile.
        ASSERT_EQ(::pwrite(fd, "end", 3, kHugeSize - 3), 3);
        ::close(fd);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // Dereferences folder_, so it may be called only between the suite's set-up and its tear-down.
    static fs::path Source() { return folder_->path() / "src"; }

    // Scans the source folder and builds a complete image from it. The checks are EXPECT, because
    // gtest's ASSERT cannot be used in a function that returns a value; after a failure the path
    // is still returned and the test goes on with it.
    static fs::path Write(const std::string& name, TUDF_Revision revision, bool dontSpan = true) {
        TImageTree tree;
        tree.UDF_Rev = revision;
        // Revisions 2.50 and 2.60 are written as UDF alone, the others together with ISO 9660 and
        // Joliet. That is why isoinfo and xorriso are run just on the 1.02 and 2.01 images.
        const bool bridge = revision != UDF_250 && revision != UDF_260;
        tree.IncludeIso = tree.IncludeJoliet = bridge;
        tree.IncludeUdf = true;
        // The peers get nothing but the image, so the data of all files has to be copied into it.
        tree.CacheStrategy = cache_all;
        tree.Volume().SetVolumeId("INTEROP");
        tree.SourceRoot = std::filesystem::path(Source()).string();
        EXPECT_TRUE(tree.ScanSingle());
        const fs::path image = folder_->path() / name;
        EXPECT_TRUE(tree.BuildStructures(image.string(), dontSpan));
        return image;
    }

    // 7z lists and extracts the same tree; the sparse giant is listed, not extracted.
    static void CheckWith7z(const fs::path& image) {
        // Both sides are maps from path to size, so an entry too many fails the comparison as
        // surely as one lost, renamed or of another size.
        const Result list = RunPeer("7z l -slt " + Quote(image));
        ASSERT_EQ(list.Status, 0) << list.Output;
        EXPECT_EQ(Parse7z(list.Output), ListSource(Source()));
        const fs::path out = image.string() + ".extracted";
        // Extracting the giant would write 4.5 GiB. The single quotes keep the shell from
        // interpreting the "!" of the exclusion switch.
        const Result extract =
            RunPeer("7z x -y -o" + Quote(out) + " '-xr!" + kHuge + "' " + Quote(image));
        ASSERT_EQ(extract.Status, 0) << extract.Output;
        // diff ends with status 0 just when both trees agree in names and bytes. It needs the same
        // exclusion as 7z, or it would report the giant as present on one side alone.
        const Result diff =
            RunPeer("diff -r --exclude=" + kHuge + " " + Quote(Source()) + " " + Quote(out));
        EXPECT_EQ(diff.Status, 0) << diff.Output;
    }

    // Compares totals, not names: udfinfo prints the counts and the state that the volume records
    // about itself. The names and sizes are left to the 7z and xorriso listings.
    static void CheckWithUdfinfo(const fs::path& image, const std::string& revision) {
        const Result info = RunPeer("udfinfo " + Quote(image));
        ASSERT_EQ(info.Status, 0) << info.Output;
        const Listing source = ListSource(Source());
        // Folder paths in a listing end in "/", which is what tells them from files, including
        // files of size 0.
        const auto folders = std::count_if(source.begin(), source.end(),
                                           [](const auto& e) { return e.first.back() == '/'; });
        const auto files = static_cast<std::int64_t>(source.size()) - folders;
        // The newline is part of the searched text, so that an expected 31 is not found inside
        // "numfiles=312".
        EXPECT_NE(info.Output.find("numfiles=" + std::to_string(files) + "\n"), std::string::npos)
            << info.Output;
        // The volume counts its root directory, which the source listing leaves out, hence one
        // more.
        EXPECT_NE(info.Output.find("numdirs=" + std::to_string(folders + 1) + "\n"),
                  std::string::npos);
        EXPECT_NE(info.Output.find("udfrev=" + revision + "\n"), std::string::npos) << info.Output;
        EXPECT_NE(info.Output.find("integrity=closed"), std::string::npos);
    }

    static test::ScratchFolder* folder_;
};

test::ScratchFolder* ImageInteropTest::folder_ = nullptr;

TEST_F(ImageInteropTest, BridgeImageReadByEveryPeer) {
    const fs::path image = Write("bridge.iso", UDF_102);
    const Listing source = ListSource(Source());

    const Result info = RunPeer("isoinfo -d -i " + Quote(image));
    ASSERT_EQ(info.Status, 0) << info.Output;
    EXPECT_NE(info.Output.find("Volume id: INTEROP"), std::string::npos) << info.Output;
    EXPECT_NE(info.Output.find("Joliet with UCS level 1 found"), std::string::npos);

    // The ISO 9660 tree: as many folders and files, every name distinct, the giant whole.
    const Result iso = RunPeer("isoinfo -l -i " + Quote(image));
    ASSERT_EQ(iso.Status, 0) << iso.Output;
    const IsoinfoListing isoListing = ParseIsoinfo(iso.Output);
    const auto folders = std::count_if(source.begin(), source.end(),
                                       [](const auto& e) { return e.first.back() == '/'; });
    // isoinfo prints the root as a directory as well, while the source listing starts below it.
    EXPECT_EQ(isoListing.Folders, folders + 1);
    // The parsed files are keyed by path. Two files that were given the same ISO 9660 name would
    // fall together into one key and make this count too small, so equal counts also prove the
    // names distinct.
    EXPECT_EQ(static_cast<std::int64_t>(isoListing.Files.size()),
              static_cast<std::int64_t>(source.size()) - folders);
    // Stops the test here if the name is absent, since at() would throw on the next line. The size
    // must be that of the whole file, not of one of its extents.
    ASSERT_EQ(isoListing.Files.count("/HUGE.BIN"), 1u);
    EXPECT_EQ(isoListing.Files.at("/HUGE.BIN"), kHugeSize);

    // The Joliet tree keeps the long names (isoinfo prints ASCII ones faithfully).
    const Result joliet = RunPeer("isoinfo -J -l -i " + Quote(image));
    ASSERT_EQ(joliet.Status, 0) << joliet.Output;
    const IsoinfoListing jolietListing = ParseIsoinfo(joliet.Output);
    for (const auto& [path, size] : source) {
        if (path.back() == '/' ||
            std::any_of(path.begin(), path.end(), [](char c) { return c & 0x80; }))
            continue;
        const auto found = jolietListing.Files.find("/" + path);
        ASSERT_NE(found, jolietListing.Files.end()) << path;
        EXPECT_EQ(found->second, size) << path;
    }
    EXPECT_EQ(jolietListing.Files.size(), isoListing.Files.size());

    // xorriso's listing is compared as a whole, so the non-ASCII names that the isoinfo loop
    // passes over are checked here, along with folders and the size of the giant.
    const Result xorriso = RunPeer("xorriso -indev " + Quote(image) + " -find / -exec lsdl");
    ASSERT_EQ(xorriso.Status, 0) << xorriso.Output;
    EXPECT_EQ(ParseXorriso(xorriso.Output), source);

    CheckWith7z(image);
    CheckWithUdfinfo(image, "1.02");
}

TEST_F(ImageInteropTest, BridgeWithUdf201) {
    const fs::path image = Write("bridge201.iso", UDF_201);
    CheckWithUdfinfo(image, "2.00"); // 2.01 declares 2.00 as its read revision
    const Result xorriso = RunPeer("xorriso -indev " + Quote(image) + " -find / -exec lsdl");
    ASSERT_EQ(xorriso.Status, 0) << xorriso.Output;
    EXPECT_EQ(ParseXorriso(xorriso.Output), ListSource(Source()));
}

TEST_F(ImageInteropTest, Udf250And260Images) {
    for (const auto& [revision, text] : {std::pair{UDF_250, "2.50"}, std::pair{UDF_260, "2.50"}}) {
        // Both rounds have the text "2.50", so the revision's number is added to keep the names
        // apart. With one name the second image would replace the first, and 7z would extract into
        // a folder already filled by the first round.
        const fs::path image =
            Write(std::string("udf") + text + std::to_string(revision) + ".iso", revision);
        // A 2.60 volume declares 2.50 as the revision needed to read it.
        CheckWithUdfinfo(image, text);
        CheckWith7z(image);
    }
}

// Every file of a tree under its image path ("sub/c.bin"), depth first.
void ForEachFile(const TDirEntry& dir, const std::string& prefix,
                 const std::function<void(const std::string&, const TFileEntry&)>& visit) {
    // The names are converted from UTF-16 to UTF-8 so that the paths can serve as keys beside
    // those of the expected maps. The prefix is empty at the root and grows by "sub/" on the way
    // down.
    for (std::int32_t i = 0; i < dir.FileCount(); ++i)
        visit(prefix + Utf16ToUtf8(dir.GetFileList(i).JolietName()), dir.GetFileList(i));
    for (std::int32_t i = 0; i < dir.DirCount(); ++i)
        ForEachFile(dir.GetDirList(i), prefix + Utf16ToUtf8(dir.GetDirList(i).JolietName()) + "/",
                    visit);
}

// Several entries with one source: hard links in one folder and across folders, and one host
// file entered again under another name in each folder. Whatever the cache strategy, the
// output's structures are those of the complete image and every copied file lies at its cache
// sector; the complete image reads back byte for byte through the system's reader and the peers.
TEST(ImageLinksTest, EntriesSharingOneSourceUnderEveryCacheStrategy) {
    ScratchFolder folder;
    const fs::path src = folder.path() / "src";
    fs::create_directories(src / "sub");
    // 5000 bytes take three sectors and 3 bytes take one. The sizes also lie on different sides of
    // the limit under which cache_cond copies a file.
    const Bytes data = Pattern(5000, 7);
    const Bytes small = Pattern(3, 8);
    WriteFile((src / "a.bin").string(), data);
    fs::create_hard_link(src / "a.bin", src / "b.bin");
    fs::create_hard_link(src / "a.bin", src / "sub" / "c.bin");
    WriteFile((src / "s.txt").string(), small);
    fs::create_hard_link(src / "s.txt", src / "t.txt");
    // Seven entries share two contents. "again.bin" does not exist on disk in either folder; it is
    // added to the scanned trees by hand.
    const std::map<std::string, Bytes> expected = {
        {"a.bin", data},  {"again.bin", data}, {"b.bin", data},        {"s.txt", small},
        {"t.txt", small}, {"sub/c.bin", data}, {"sub/again.bin", data}};
    TFindData again;
    again.FileName = "a.bin";
    again.Size = static_cast<std::int64_t>(data.size());
    // The same moment serves as the time of the added entries and as the pinned build time of all
    // images, so that no time stamp can make two outputs differ.
    const TDateTime buildTime = NowUtc();
    again.CreationTime = again.LastAccessTime = again.LastWriteTime = buildTime;

    constexpr ECacheStrategy kStrategies[] = {cache_all, cache_none, cache_cond};
    for (const TUDF_Revision revision : {UDF_102, UDF_250}) {
        const bool bridge = revision == UDF_102;
        // Every tree is scanned before any build reads the sources, which may change their
        // access times.
        std::map<ECacheStrategy, std::unique_ptr<TImageTree>> trees;
        for (const ECacheStrategy cache : kStrategies) {
            auto tree = std::make_unique<TImageTree>();
            tree->UDF_Rev = revision;
            tree->IncludeIso = tree->IncludeJoliet = bridge;
            tree->IncludeUdf = true;
            tree->CacheStrategy = cache;
            tree->CacheSmallFiles = true;
            tree->SourceRoot = src.string();
            ASSERT_TRUE(tree->ScanSingle());
            // "sub" is the only folder of the source, so index 0 must be it.
            for (TDirEntry* dir : {&tree->rootdir(), &tree->rootdir().GetDirList(0)})
                dir->AddFile((src / "a.bin").string(), again, u"again.bin");
            trees[cache] = std::move(tree);
        }
        // cache_all first: the other outputs are compared with the complete image. With
        // cache_cond only the small files are copied.
        Bytes complete;
        // All three builds write to the same "links.iso". Whatever a round needs from its image
        // has to be read before the next one starts; the bytes of the cache_all image are kept in
        // complete for the later comparisons.
        for (const ECacheStrategy cache : kStrategies) {
            SCOPED_TRACE(testing::Message() << "UDF " << int(revision) << ", cache " << int(cache));
            TImageTree& tree = *trees.at(cache);
            const fs::path image = folder.path() / "links.iso";
            {
                // The inner block limits the pinned time to the build itself. Without it the
                // builds would run at different moments, and recorded times would break the byte
                // comparison of the structures.
                const PinnedImageBuildTime pinned(buildTime);
                ASSERT_TRUE(tree.BuildStructures(image.string(), true));
            }
            const Bytes output = ReadFile(image.string());
            if (cache == cache_all) {
                complete = output;
            } else {
                // Everything before DataLba is file system structures, everything from there on is
                // file data. The value is widened before the multiplication so that the byte
                // offset cannot wrap at 32 bits; sector 300, for example, gives 614,400.
                const std::size_t structures = std::size_t{tree.DataLba()} * 2048;
                ASSERT_GE(output.size(), structures);
                // mismatch stops at the first different byte, so a failure reports the offset at
                // which the structures part, not merely that they do.
                const auto differs =
                    std::mismatch(output.begin(), output.begin() + structures, complete.begin());
                EXPECT_EQ(differs.first - output.begin(), static_cast<std::ptrdiff_t>(structures))
                    << "the structures differ from those of the complete image";
            }
            std::set<std::string> copied;
            // An ASSERT inside this lambda leaves the lambda alone: the walk continues with the
            // next file.
            ForEachFile(tree.rootdir(), "", [&](const std::string& path, const TFileEntry& file) {
                if (!file.InCache()) return;
                copied.insert(path);
                const std::size_t at = std::size_t{file.CacheLba()} * 2048;
                ASSERT_LE(at + expected.at(path).size(), output.size()) << path;
                EXPECT_EQ(
                    Bytes(output.begin() + at, output.begin() + at + expected.at(path).size()),
                    expected.at(path))
                    << path;
            });
            // Derived independently from the sizes: all seven paths for cache_all, none for
            // cache_none, and for cache_cond those up to and including the limit. A limit between
            // 3 and 4999 leaves "s.txt" and "t.txt".
            std::set<std::string> chosen;
            for (const auto& [path, bytes] : expected)
                if (cache == cache_all ||
                    (cache == cache_cond &&
                     static_cast<std::int64_t>(bytes.size()) <= tree.CacheFileBelowSize))
                    chosen.insert(path);
            EXPECT_EQ(copied, chosen);
            // Reading back needs the file data inside the image, which is complete under cache_all
            // alone.
            if (cache != cache_all) continue;

            TImageTree back;
            ASSERT_TRUE(back.ReadIso(image.string()));
            std::map<std::string, Bytes> read;
            ForEachFile(back.rootdir(), "", [&](const std::string& path, const TFileEntry& file) {
                read[path] = ReadThroughTree(file);
            });
            EXPECT_EQ(read, expected);
            // One folder per revision, so that files left from the bridge image cannot stand in
            // for something 7z failed to extract from the UDF image.
            const fs::path out = folder.path() / (bridge ? "7z-bridge" : "7z-udf");
            const Result extract = RunPeer("7z x -y -o" + Quote(out) + " " + Quote(image));
            ASSERT_EQ(extract.Status, 0) << extract.Output;
            for (const auto& [path, bytes] : expected) {
                EXPECT_EQ(ReadFile((out / path).string()), bytes) << "7z " << path;
                if (!bridge) continue;
                // The ISO 9660 tree holds the names in capitals, so "sub/c.bin" is asked for as
                // "/SUB/C.BIN". The Joliet tree is asked for the path unchanged. With -x, isoinfo
                // prints the file's bytes, which are compared as captured.
                std::string upper = path;
                std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
                for (const std::string& option : {"-x '/" + upper + "'", "-J -x '/" + path + "'"}) {
                    const Result got = RunPeer("isoinfo " + option + " -i " + Quote(image));
                    EXPECT_EQ(Bytes(got.Output.begin(), got.Output.end()), bytes)
                        << "isoinfo " << option;
                }
            }
        }
    }
}

// Entries whose long names give one Joliet identifier (a name a folder holds twice, long names
// that differ only after what a record holds) get distinct identifiers: every file is reached
// through the Joliet tree with its own bytes.
TEST(ImageLinksTest, JolietIdentifiersStayDistinctInAFolder) {
    ScratchFolder folder;
    // With "1.txt" or "2.txt" behind it the name has 117 characters, more than the 110 that fit a
    // Joliet record. The two differ first at character 113, so simply cutting them would give one
    // identifier twice.
    const std::string stem(112, 'n');
    // A list of pairs, because a map could not hold "same.txt" twice.
    const std::vector<std::pair<std::string, std::string>> entries = {{"same.txt", "first"},
                                                                      {"same.txt", "second"},
                                                                      {stem + "1.txt", "third"},
                                                                      {stem + "2.txt", "fourth"}};
    TImageTree tree;
    tree.IncludeIso = tree.IncludeJoliet = true;
    tree.CacheStrategy = cache_all;
    std::set<std::string> contents;
    for (const auto& [name, content] : entries) {
        TFindData fd;
        fd.FileName = name;
        fd.Size = static_cast<std::int64_t>(content.size());
        fd.CreationTime = fd.LastAccessTime = fd.LastWriteTime = NowUtc();
        // The source file is named after its content, so the two entries called "same.txt" come
        // from different files on disk.
        tree.rootdir().AddFile(folder.Write(content, content).string(), fd);
        contents.insert(content);
    }
    const fs::path image = folder.path() / "joliet.iso";
    ASSERT_TRUE(tree.BuildStructures(image.string(), true));

    const Result listing = RunPeer("isoinfo -J -l -i " + Quote(image));
    ASSERT_EQ(listing.Status, 0) << listing.Output;
    const IsoinfoListing joliet = ParseIsoinfo(listing.Output);
    // Equal identifiers would share one key in the parsed listing and leave fewer than four files.
    ASSERT_EQ(joliet.Files.size(), entries.size()) << listing.Output;
    std::set<std::string> extracted;
    for (const auto& [path, size] : joliet.Files)
        extracted.insert(RunPeer("isoinfo -J -x '" + path + "' -i " + Quote(image)).Output);
    // The four contents differ, so the sets agree only if each was reached once, whatever
    // identifiers the writer chose.
    EXPECT_EQ(extracted, contents);
}

} // namespace image_interop_test
} // namespace pelvor
