// A DVD title, and the program stream it was authored from, converts without a named rate at
// the rate of its TV system: every picture is shown once, in its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dvd/demux/dvd_demuxer.h"
#include "media/codec_registry.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/dvd_fixtures.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"
#include "tests/media_encoding/encode_runs.h"

namespace pelvor::test {
namespace dvd_title_rate_test {

namespace fs = std::filesystem;

// The pictures shown, each once however long it stays.
std::vector<std::string> WithoutRepeats(std::vector<std::string> hashes) {
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

TEST(DvdTitleRateTest, TitlesAndTheirProgramStreamsKeepEveryPicture) {
    RegisterDvdDemuxer();
    RegisterOwnItemTable();
    ScratchFolder folder;
    for (const char* disc : {"pal_one", "ntsc_one"}) {
        SCOPED_TRACE(disc);
        const testing::DvdFixture& dvd = testing::AuthoredDvd(disc);
        const fs::path program_stream =
            dvd.folder.parent_path().parent_path() / (dvd.pal ? "pal.mpg" : "ntsc.mpg");
        // The 4:3 picture's own pixel shape, so that the pictures are compared unscaled.
        const TOptionLines video_options{dvd.pal ? "aspect=16/15" : "aspect=8/9"};
        std::string inputs = "-i " + Quote(program_stream);
        std::string maps = " -map 0:v";
        int index = 1;
        for (const fs::path& source : {dvd.folder / "VTS_01_0.IFO", program_stream}) {
            const fs::path output = folder / (std::string(disc) + std::to_string(index) + ".mkv");
            ASSERT_EQ(Encode(source, output, {{"ffv1", video_options, AVMEDIA_TYPE_VIDEO}}),
                      ENCRES_SUCCESS)
                << source;
            EXPECT_EQ(PeerOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                 "stream=r_frame_rate -of csv=p=0 " +
                                 Quote(output)),
                      dvd.pal ? "25/1\n" : "30000/1001\n")
                << source;
            inputs += " -i " + Quote(output);
            maps += " -map " + std::to_string(index++) + ":v";
        }
        auto hashes = PeerHashesByStream(inputs + maps + " -fps_mode passthrough");
        ASSERT_GE(hashes[0].size(), 48u);
        EXPECT_EQ(WithoutRepeats(hashes[1]), WithoutRepeats(hashes[0])) << "title";
        EXPECT_EQ(WithoutRepeats(hashes[2]), WithoutRepeats(hashes[0])) << "program stream";
    }
}

} // namespace dvd_title_rate_test
} // namespace pelvor::test
