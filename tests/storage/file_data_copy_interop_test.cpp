// The file data of an image comes back from 7z byte for byte whichever way it was copied:
// read into the output's buffer (tiny files, split parts), copied by the kernel into a plain
// image file (large runs), or searched for holes (a sparse file).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "storage/image_tree.h"
#include "storage_test_support.h"
#include "tests/common/peer_tools.h"

namespace pelvor {
namespace file_data_copy_interop_test {

namespace fs = std::filesystem;
using namespace test;

constexpr std::int64_t kMiB = 1 << 20;

void WriteAt(int fd, std::int64_t offset, const Bytes& bytes) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
}

// Data runs long enough for the kernel copy with a hole between them, ending in a hole that
// stops inside a sector.
void MakeSparseFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    WriteAt(fd, 0, Pattern(static_cast<std::size_t>(3 * kMiB / 2), 1));
    WriteAt(fd, 3 * kMiB, Pattern(static_cast<std::size_t>(3 * kMiB / 2), 2));
    ASSERT_EQ(::ftruncate(fd, 5 * kMiB + 123), 0);
    ::close(fd);
}

void MakeSource(const fs::path& source) {
    fs::create_directories(source / "tiny");
    for (int i = 0; i < 200; ++i)
        WriteFile((source / "tiny" / ("t" + std::to_string(i))).string(),
                  Pattern(static_cast<std::size_t>(i * 11 % 2049), static_cast<std::uint8_t>(i)));
    WriteFile((source / "dense.bin").string(),
              Pattern(static_cast<std::size_t>(5 * kMiB / 2 + 77), 3));
    MakeSparseFile(source / "sparse.bin");
}

struct CopyCase {
    const char* Name;
    bool DontSpan;
};

class FileDataCopyInteropTest : public testing::TestWithParam<CopyCase> {};

TEST_P(FileDataCopyInteropTest, SevenZipExtractsTheSourceBack) {
    ScratchFolder folder;
    const fs::path source = folder.path() / "src";
    MakeSource(source);
    if (HasFatalFailure()) return;

    TImageTree tree;
    tree.IncludeIso = tree.IncludeJoliet = tree.IncludeUdf = true;
    tree.CacheStrategy = cache_all;
    tree.SourceRoot = source.string();
    ASSERT_TRUE(tree.ScanSingle());
    const fs::path image = folder.path() / "copy.iso";
    ASSERT_TRUE(tree.BuildStructures(image.string(), GetParam().DontSpan));

    const fs::path out = folder.path() / "out";
    const Result extract = RunPeer("7z x -y -o" + Quote(out) + " " + Quote(image));
    ASSERT_EQ(extract.Status, 0) << extract.Output;
    const Result diff = RunPeer("diff -r " + Quote(source) + " " + Quote(out));
    EXPECT_EQ(diff.Status, 0) << diff.Output;
}

INSTANTIATE_TEST_SUITE_P(Outputs, FileDataCopyInteropTest,
                         testing::Values(CopyCase{"plain_file", true}, CopyCase{"split", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace file_data_copy_interop_test
} // namespace pelvor
