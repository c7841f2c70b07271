// Our IFO model against libdvdread on folders authored by dvdauthor.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "dvd/ifo/ifo.h"
#include "dvd_fixtures.h"
#include "foundation/format.h"
#include "libdvdread_peer.h"

namespace pelvor {
namespace ifo_interop_test {

using testing::AuthoredDvds;
using testing::DvdFixture;

// Stream buffer iterators skip no whitespace and stop at no zero byte, so the vector holds the
// file exactly. A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(IfoInteropTest, AuthoredIfosReadAsLibdvdreadReadsThem) {
    for (const DvdFixture& dvd : AuthoredDvds()) {
        // The bound is inclusive because index 0 is the manager and title sets count from 1: n = 3
        // loads VTS_03_0.IFO.
        for (int n = 0; n <= dvd.titleSets; ++n) {
            const std::string name = n == 0 ? "VIDEO_TS.IFO" : Format("VTS_%.2d_0.IFO", n);
            SCOPED_TRACE(dvd.name + "/" + name);
            TIfo ours;
            ours.LoadFromFile(dvd.folder / name);
            // ASSERT ends the test at the first file that does not load, since the comparisons
            // below would have no valid image to read.
            ASSERT_TRUE(ours.GoodIFO());
            EXPECT_EQ(ours.TsIndex(), n);
            // A manager without menus has a zeroed (NTSC) attribute block.
            if (n > 0) {
                EXPECT_EQ(ours.IsPal(), dvd.pal);
                const TIFOVideoAttributes& video = ours.VTS_VOBS_Attributes();
                const std::string vob = (dvd.folder / Format("VTS_%.2d_1.VOB", n)).string();
                // Checks the size decoded from the IFO against the video stream itself. The
                // pipeline keeps the first two fields of ffprobe's first line and drops the
                // newline, so the text, such as 720,576, can be compared exactly.
                EXPECT_EQ(Format("%d,%d", video.Width(), video.Height()),
                          testing::CommandOutput("ffprobe -v error -select_streams v:0 "
                                                 "-show_entries stream=width,height -of "
                                                 "csv=p=0 '" +
                                                 vob +
                                                 "' | head -n 1 | cut -d, -f1,2 | tr -d '\\n'"));
            }
            testing::ExpectSameAsLibdvdread(ours, dvd.folder, n);
        }
    }
}

TEST(IfoInteropTest, LoadThenSaveGivesTheSameBytes) {
    for (const DvdFixture& dvd : AuthoredDvds()) {
        for (int n = 0; n <= dvd.titleSets; ++n) {
            for (const char* extension : {"IFO", "BUP"}) {
                const std::string name = n == 0 ? Format("VIDEO_TS.%s", extension)
                                                : Format("VTS_%.2d_0.%s", n, extension);
                SCOPED_TRACE(dvd.name + "/" + name);
                const std::vector<std::uint8_t> original = FileBytes(dvd.folder / name);
                TIfo ifo;
                std::istringstream in(std::string(original.begin(), original.end()));
                // The count must cover the whole file; a loader that stopped early would otherwise
                // show up later as a less clear byte mismatch.
                ASSERT_EQ(ifo.LoadFromStream(in), original.size());
                ASSERT_TRUE(ifo.GoodIFO());
                std::ostringstream out;
                ifo.SaveToStream(out);
                const std::string saved = out.str();
                // Compares whole images, so a byte the loader changes or the writer leaves out
                // fails here even if no accessor exposes it.
                EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.end()), original);
            }
        }
    }
}

} // namespace ifo_interop_test
} // namespace pelvor
