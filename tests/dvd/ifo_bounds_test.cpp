// IFO sizes come from file systems, disc images and streams, none of which are trusted:
// a file or stream larger than any IFO is refused without reading or allocating it whole.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <streambuf>

#include "dvd/ifo/ifo.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace ifo_bounds_test {

namespace fs = std::filesystem;

// An endless stream of zeros that counts what it gives.
class EndlessZeros : public std::streambuf {
public:
    std::uint64_t given = 0;

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::fill_n(s, n, 0);
        given += static_cast<std::uint64_t>(n);
        return n;
    }
    int_type underflow() override {
        zero_ = 0;
        setg(&zero_, &zero_, &zero_ + 1);
        return 0;
    }

private:
    char zero_ = 0;
};

TEST(IfoBoundsTest, FileLargerThanAnyIfoIsNotRead) {
    test::ScratchFolder temp;
    const fs::path ifo = temp.path() / "VTS_01_0.IFO";
    {
        std::ofstream out(ifo, std::ios::binary);
        out << "DVDVIDEO-VTS";
    }
    fs::resize_file(ifo, 4ull << 30); // sparse: no disc space
    THostVideoTsFolder folder(temp.path());
    EXPECT_FALSE(folder.ReadAll("VTS_01_0.IFO").has_value());
    fs::resize_file(ifo, 4096);
    EXPECT_TRUE(folder.ReadAll("VTS_01_0.IFO").has_value());
}

TEST(IfoBoundsTest, StreamsAreReadNoFurtherThanTheLargestIfo) {
    for (const bool imageStream : {false, true}) {
        EndlessZeros zeros;
        std::istream in(&zeros);
        TIfo ifo;
        const std::size_t loaded = imageStream
                                       ? ifo.LoadFromIsoImageStream(in, std::size_t{8} << 30)
                                       : ifo.LoadFromStream(in);
        EXPECT_EQ(loaded, 0u);
        EXPECT_LE(zeros.given, kMaxIfoBytes + 1);
    }
}

} // namespace ifo_bounds_test
} // namespace pelvor
