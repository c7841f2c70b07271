// A DVD title, and the program stream it was authored from, converts without a named rate at
// the rate of its TV system, every picture shown once, in its order, and without a named size
// in its own size and shape, 4:3 or 16:9.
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
        std::string inputs = "-i " + Quote(program_stream);
        std::string maps = " -map 0:v";
        int index = 1;
        for (const fs::path& source : {dvd.folder / "VTS_01_0.IFO", program_stream}) {
            const fs::path output = folder / (std::string(disc) + std::to_string(index) + ".mkv");
            ASSERT_EQ(Encode(source, output, {{"ffv1", {}, AVMEDIA_TYPE_VIDEO}}), ENCRES_SUCCESS)
                << source;
            // The 4:3 picture keeps its size and its pixels' shape: compared unscaled.
            EXPECT_EQ(PeerOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                 "stream=r_frame_rate,width,height,sample_aspect_ratio -of "
                                 "csv=p=0 " +
                                 Quote(output)),
                      dvd.pal ? "720,576,16:15,25/1\n" : "720,480,8:9,30000/1001\n")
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

TEST(DvdTitleRateTest, AWideTitleKeepsItsShape) {
    RegisterDvdDemuxer();
    RegisterOwnItemTable();
    ScratchFolder folder;
    const testing::DvdFixture& dvd = testing::AuthoredDvd("pal_wide_cells");
    const fs::path output = folder / "wide.mkv";
    ASSERT_EQ(Encode(dvd.folder / "VTS_01_0.IFO", output, {{"h264", {}, AVMEDIA_TYPE_VIDEO}}),
              ENCRES_SUCCESS);
    EXPECT_EQ(PeerOutput("ffprobe -v error -select_streams v:0 -show_entries "
                         "stream=width,height,sample_aspect_ratio,display_aspect_ratio -of "
                         "csv=p=0 " +
                         Quote(output)),
              "720,576,64:45,16:9\n");
}

} // namespace dvd_title_rate_test
} // namespace pelvor::test
