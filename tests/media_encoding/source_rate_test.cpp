// An encode keeps every picture of its source at the source's rate: whatever the container,
// the rate (25, 29.97, 23.976) and whether the video starts a fraction of a frame after the
// sound (AAC priming), each source picture is shown once; a named rate repeats pictures where
// it is above the source's and loses none.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media_encoding/encode_runs.h"

namespace pelvor::test {
namespace source_rate_test {

namespace fs = std::filesystem;

constexpr const char* kContainers[] = {"mkv", "mp4", "ts"};

struct RateCase {
    const char* rate; // as ffmpeg and ffprobe write it
    const char* name;
    int pictures; // in one second (at this size some of testsrc's pictures look alike)
};

constexpr RateCase kRates[] = {
    {"25/1", "25", 25},
    {"30000/1001", "2997", 30},
    {"24000/1001", "2398", 24},
};

// The video of the "late" files starts 21 ms after the sound.
constexpr const char* kStarts[] = {"even", "late"};

fs::path Source(const char* container, const RateCase& rate, const char* start) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-source-rate-v1";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        for (const char* c : kContainers)
            for (const RateCase& r : kRates) {
                const fs::path even = where / (std::string("even_") + r.name + "." + c);
                PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=64x48:rate=" +
                           std::string(r.rate) +
                           ":duration=1 -f lavfi -i sine=r=48000:d=1 -c:v libx264 -pix_fmt "
                           "yuv420p -c:a aac " +
                           Quote(even));
                PeerOutput("ffmpeg -nostdin -y -v error -itsoffset 0.021 -i " + Quote(even) +
                           " -i " + Quote(even) + " -map 0:v -map 1:a -c copy " +
                           Quote(where / (std::string("late_") + r.name + "." + c)));
            }
        std::ofstream(where / "complete") << "v1\n";
    });
    return root / (std::string(start) + "_" + rate.name + "." + container);
}

struct Pictures {
    std::size_t shown = 0;    // output frames
    std::size_t distinct = 0; // different pictures among them
};

Pictures Count(const fs::path& file) {
    const std::string lines = PeerOutput("ffmpeg -nostdin -v error -i " + Quote(file) +
                                         " -map 0:v -fps_mode passthrough -f framemd5 -");
    Pictures pictures;
    std::set<std::string> sums;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        ++pictures.shown;
        sums.insert(line.substr(line.rfind(' ') + 1));
    }
    pictures.distinct = sums.size();
    return pictures;
}

std::string FrameRate(const fs::path& file) {
    return PeerOutput("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of "
                      "csv=p=0 " +
                      Quote(file));
}

EEncodeResult EncodeLossless(const fs::path& source, const fs::path& output,
                             const TOptionLines& video_options) {
    return Encode(source, output,
                  {{"ffv1", video_options, AVMEDIA_TYPE_VIDEO}, {"flac", {}, AVMEDIA_TYPE_AUDIO}});
}

// One container a test, so that the shards share the table's encodes.
class EveryContainer : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryContainer, EveryPictureIsShownOnceAtTheSourceRate) {
    ScratchFolder folder;
    for (const RateCase& rate : kRates)
        for (const char* start : kStarts) {
            const fs::path source = Source(GetParam(), rate, start);
            SCOPED_TRACE(source.filename().string());
            const fs::path output = folder.path() / "out.mkv";
            ASSERT_EQ(EncodeLossless(source, output, {}), ENCRES_SUCCESS);
            EXPECT_EQ(FrameRate(output), std::string(rate.rate) + "\n");
            const Pictures pictures = Count(output);
            const Pictures source_pictures = Count(source);
            EXPECT_EQ(source_pictures.shown, std::size_t(rate.pictures));
            EXPECT_EQ(pictures.distinct, source_pictures.distinct);
            // The late start holds the first picture one frame longer.
            EXPECT_LE(pictures.shown, source_pictures.shown + 1);
            fs::remove(output);
        }
}

INSTANTIATE_TEST_SUITE_P(SourceRateTest, EveryContainer, ::testing::ValuesIn(kContainers));

TEST(SourceRateTest, AFasterNamedRateRepeatsPicturesAndLosesNone) {
    ScratchFolder folder;
    for (const char* start : kStarts) {
        const fs::path source = Source("mkv", kRates[2], start); // 23.976 into 25
        SCOPED_TRACE(source.filename().string());
        const fs::path output = folder.path() / "out.mkv";
        ASSERT_EQ(EncodeLossless(source, output, {"time_base=1/25"}), ENCRES_SUCCESS);
        EXPECT_EQ(FrameRate(output), "25/1\n");
        const Pictures pictures = Count(output);
        EXPECT_EQ(pictures.distinct, Count(source).distinct);
        EXPECT_GE(pictures.shown, 25u);
        fs::remove(output);
    }
}

} // namespace source_rate_test
} // namespace pelvor::test
