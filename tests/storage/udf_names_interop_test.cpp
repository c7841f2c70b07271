// Source names that the UDF identifiers cannot hold as they are - names shortened to fit an
// identifier, names whose invalid UTF-8 bytes become U+FFFD - still give every file an
// identifier of its own, as 7z and udfinfo read the image back.
#include <gtest/gtest.h>

#include <set>

#include "storage/image_tree.h"
#include "storage_test_support.h"
#include "tests/common/peer_tools.h"

namespace pelvor {
namespace udf_names_interop_test {

namespace fs = std::filesystem;
using namespace test;

TEST(UdfNamesInteropTest, NamesThatMeetInOneIdentifierAreMadeDistinct) {
    ScratchFolder folder;
    const fs::path source = folder.path() / "src";
    fs::create_directories(source);
    std::string longStem;
    for (int i = 0; i < 126; ++i)
        longStem += "\xC4\x81"; // U+0101: the identifier holds 127 such characters
    const std::string names[] = {"\xFF.txt", "\xFE.txt", longStem + "12", longStem + "13"};
    std::uint8_t seed = 1;
    for (const std::string& name : names)
        WriteFile((source / name).string(), Pattern(100, seed++));

    TImageTree tree;
    tree.UDF_Rev = UDF_250;
    tree.IncludeUdf = true;
    tree.CacheStrategy = cache_all;
    tree.SourceRoot = source.string();
    ASSERT_TRUE(tree.ScanSingle());
    const fs::path image = folder.path() / "names.iso";
    ASSERT_TRUE(tree.BuildStructures(image.string(), true));

    const Result info = RunPeer("udfinfo " + Quote(image));
    ASSERT_EQ(info.Status, 0) << info.Output;
    EXPECT_NE(info.Output.find("numfiles=4\n"), std::string::npos) << info.Output;

    const fs::path out = folder.path() / "out";
    const Result extract = RunPeer("7z x -y -o" + Quote(out) + " " + Quote(image));
    ASSERT_EQ(extract.Status, 0) << extract.Output;
    std::set<Bytes> contents;
    for (const auto& entry : fs::directory_iterator(out))
        contents.insert(ReadFile(entry.path().string()));
    EXPECT_EQ(contents.size(), 4u);

    // The system reads its own image back with four distinct names as well.
    TImageTree back;
    ASSERT_TRUE(back.ReadIso(image.string()));
    std::set<std::u16string> read;
    for (std::int32_t i = 0; i < back.rootdir().FileCount(); ++i)
        read.insert(back.rootdir().GetFileList(i).JolietName());
    EXPECT_EQ(read.size(), 4u);
}

} // namespace udf_names_interop_test
} // namespace pelvor
