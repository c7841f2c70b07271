// The file-system interfaces over image trees: lookups with the access prefix, distinct
// wrappers over one entry, enumeration and removal with callbacks, streams of files read
// back, and progress that reaches a notifier only from a tree of the wrapper's own.
#include <gtest/gtest.h>

#include "storage/file_system_wrappers.h"
#include "storage/image_tree.h"
#include "storage/zel_file_stream.h"
#include "storage/zel_istream.h"
#include "storage_test_support.h"

namespace pelvor {
namespace file_system_wrappers_test {

using namespace test;
namespace fs = std::filesystem;

// Counts each report, while the set keeps a file's name once however often it is reported. A
// report may come without a file, so the pointer is tested before the name is read.
class CountingNotifier : public IFileSystemNotifier {
public:
    void OnFileOp(IFileSystem&, const std::shared_ptr<IFileEntry>& file, std::int64_t, std::int64_t,
                  std::int64_t, std::int64_t, bool&) override {
        ++Calls;
        if (file) Files.insert(file->GetJolietName());
    }
    int Calls = 0;
    std::set<std::string> Files;
};

// Scans a small folder into a tree of four files and two folders below the root. The counts in the
// tests depend on this set, so another file here changes many expectations.
class FileSystemWrappersTest : public ::testing::Test {
protected:
    FileSystemWrappersTest() {
        fs::create_directories(src_.path() / "VIDEO_TS" / "SUB");
        WriteFile(src_.file("VIDEO_TS/VTS_01_0.IFO"), Pattern(3000, 1));
        WriteFile(src_.file("VIDEO_TS/VTS_01_1.VOB"), Pattern(9000, 2));
        WriteFile(src_.file("VIDEO_TS/SUB/x.txt"), Pattern(10, 3));
        WriteFile(src_.file("top.txt"), Pattern(20, 4));
        tree_.SourceRoot = src_.path().string();
        tree_.ScanSingle();
    }

    // The image is written into the scanned folder, but after the scan, so it does not become one
    // of the tree's own files. The layout flags must be set before BuildStructures, which reads
    // them.
    std::shared_ptr<IStream> WriteImage() {
        tree_.IncludeIso = tree_.IncludeJoliet = tree_.IncludeUdf = true;
        tree_.CacheStrategy = cache_all;
        const std::string image = src_.file("image.iso");
        EXPECT_TRUE(tree_.BuildStructures(image, true));
        return std::make_shared<TZelIStream>(TZelFileStream::Create_to_read(image).release(), true);
    }

    // Declared before the tree, so it is destroyed after it and the source files outlive the
    // entries that refer to them.
    ScratchFolder src_;
    TImageTree tree_;
};

TEST_F(FileSystemWrappersTest, LookupsCutTheAccessPrefixOff) {
    const std::shared_ptr<IFileSystem> system = CreateFileSystemIntf(&tree_);
    EXPECT_NE(system->FindMediaFile("\\VIDEO_TS\\VTS_01_0.IFO"), nullptr);
    // The prefix is stored in the tree itself, not in the wrapper, so other wrappers over the same
    // tree see it too.
    system->SetFileAccessPrefix("D:\\");
    EXPECT_EQ(tree_.FileAccessPrefix, "D:\\");
    // Both the prefix and the names match regardless of case.
    const auto file = system->FindMediaFile("d:\\VIDEO_TS\\vts_01_0.ifo");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 3000);
    EXPECT_NE(system->FindMediaPath("D:\\VIDEO_TS\\SUB"), nullptr);
    EXPECT_EQ(system->FindMediaFile("\\NOWHERE\\X"), nullptr);
    // These lookups take a bare name and search below the root at any depth: SUB is found inside
    // VIDEO_TS, and x.txt inside SUB.
    EXPECT_NE(system->FindAnyDirEntry("sub"), nullptr);
    EXPECT_NE(system->FindAnyFileEntry("x.txt"), nullptr);
    EXPECT_EQ(system->GetAllFiles()->GetCount(), 4);
}

TEST_F(FileSystemWrappersTest, EveryLookupGivesANewWrapperOverTheSameEntry) {
    const std::shared_ptr<IFileSystem> system = CreateFileSystemIntf(&tree_);
    const auto first = system->GetRootDir();
    const auto second = system->GetRootDir();
    // Both wrappers are still held here, so different addresses really mean two objects. The
    // rename then shows through the second, because a wrapper keeps no name of its own.
    EXPECT_NE(first.get(), second.get());
    first->SetJolietName("RENAMED");
    EXPECT_EQ(second->GetJolietName(), "RENAMED");
}

TEST_F(FileSystemWrappersTest, EnumerationAndRemovalWithCallbacks) {
    const std::shared_ptr<IFileSystem> system = CreateFileSystemIntf(&tree_);
    std::vector<std::string> seen;
    EXPECT_EQ(system->EnumFiles([&](const auto& file) { seen.push_back(file->GetJolietName()); }),
              4);
    EXPECT_EQ(seen.size(), 4u);
    // The root is not counted, which leaves VIDEO_TS and SUB.
    EXPECT_EQ(system->EnumDirs([](const auto&) {}), 2);

    const auto videoTs = system->FindMediaPath("\\VIDEO_TS");
    ASSERT_NE(videoTs, nullptr);
    // The 9000-byte VOB is the only file in the folder above 5000 bytes, so the IFO stays.
    EXPECT_EQ(videoTs->RemoveFiles([](const auto& file) { return file->GetSize() > 5000; }, false),
              1);
    EXPECT_EQ(videoTs->GetFileCount(), 1);
    // Three files are left at this point: the IFO, x.txt and top.txt. Their folders remain, which
    // is why SUB can still be removed afterwards.
    EXPECT_EQ(system->RemoveFiles([](const auto&) { return true; }), 3);
    EXPECT_EQ(tree_.TotalFilecount(), 0);
    EXPECT_EQ(system->RemoveDirs([](const auto& dir) { return dir->GetJolietName() == "SUB"; }), 1);
    EXPECT_EQ(tree_.TotalDirCount(), 1);
}

TEST_F(FileSystemWrappersTest, EnumeratorsAndSelections) {
    const std::shared_ptr<IFileSystem> system = CreateFileSystemIntf(&tree_);
    // A pattern without a match gives null from First, so callers can test the first result
    // instead of asking for a count.
    EXPECT_EQ(system->CreateEnumerator("\\VIDEO_TS\\*.BUP")->First(), nullptr);
    const auto vobs = system->CreateEnumerator("\\VIDEO_TS\\*.VOB");
    const auto vob = vobs->First();
    ASSERT_NE(vob, nullptr);
    EXPECT_EQ(vob->GetJolietName(), "VTS_01_1.VOB");
    EXPECT_EQ(vobs->Next(), nullptr);

    const auto videoTs = system->FindMediaPath("\\VIDEO_TS");
    // The selection belongs to the entry: vob came from an enumerator, yet sees what was selected
    // through the folder. Clearing counts 2, the IFO and the VOB, so x.txt in the subfolder is not
    // part of it.
    videoTs->SelectAll();
    EXPECT_TRUE(vob->GetSelected());
    EXPECT_EQ(videoTs->ClearSelection(), 2);
    vob->SetSelected(true);
    EXPECT_EQ(videoTs->RemoveSelected(), 1);
    EXPECT_EQ(videoTs->GetFileCount(), 1);
}

TEST_F(FileSystemWrappersTest, OwnTreeReadsAnImageAndReportsProgress) {
    const std::shared_ptr<IStream> image = WriteImage();
    const auto borrowedNotifier = std::make_shared<CountingNotifier>();
    const std::shared_ptr<IFileSystem> borrowed = CreateFileSystemIntf(&tree_);
    borrowed->SetNotifier(borrowedNotifier);

    const auto notifier = std::make_shared<CountingNotifier>();
    // Passing null makes the wrapper create a tree of its own, which starts empty and is filled
    // from the image by ReadFileSystem.
    const std::shared_ptr<IFileSystem> own = CreateFileSystemIntf(nullptr);
    own->SetNotifier(notifier);
    ASSERT_TRUE(own->ReadFileSystem(image, 0));
    const auto file = own->FindMediaFile("\\VIDEO_TS\\VTS_01_1.VOB");
    ASSERT_NE(file, nullptr);
    // The entry now comes from the image instead of a source folder, so the stream below has to
    // deliver the bytes stored in the image.
    EXPECT_TRUE(file->GetImported());
    const std::shared_ptr<IStream> bytes = file->GetMediaReadStream(nullptr);
    ASSERT_NE(bytes, nullptr);
    Bytes read(9000);
    bytes->ReadBuffer(read.data(), 9000);
    EXPECT_EQ(read, Pattern(9000, 2));

    ScratchFolder out;
    ASSERT_TRUE(own->RipToFolder(image, out.path().string()));
    EXPECT_EQ(ReadFile(out.file("VIDEO_TS/SUB/x.txt")), Pattern(10, 3));
    EXPECT_GT(notifier->Calls, 0);
    EXPECT_TRUE(notifier->Files.count("top.txt"));

    // The extraction itself works over a borrowed tree as well; only the reports are missing. A
    // separate target folder keeps the two results apart.
    ASSERT_TRUE(borrowed->RipToFolder(image, out.file("again")));
    EXPECT_EQ(borrowedNotifier->Calls, 0);
}

TEST_F(FileSystemWrappersTest, RemovedFileEntryLeavesAnEmptyWrapper) {
    const std::shared_ptr<IFileSystem> system = CreateFileSystemIntf(&tree_);
    const auto file = system->FindMediaFile("\\top.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Remove());
    // Removal clears the wrapper's link to the entry, so a wrapper that is still held cannot reach
    // the removed entry, and a second Remove just returns false.
    EXPECT_EQ(file->GetFileEntry(), nullptr);
    EXPECT_FALSE(file->Remove());
    EXPECT_EQ(system->FindMediaFile("\\top.txt"), nullptr);
}

} // namespace file_system_wrappers_test
} // namespace pelvor
