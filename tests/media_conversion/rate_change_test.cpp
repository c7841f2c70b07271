// Video whose rate rises late in the file (35 s at 24 pictures a second, then 10 s at 30), as a
// phone's does when the light changes: whether in one MP4, its Matroska copy or two files
// joined, a conversion shows every source picture at the time the source shows it, into an
// output that times each picture and into a fixed-rate one; a named slower rate says how many
// pictures it dropped. So does video whose pictures sit sparsely on a steady timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "media/conversion/video_converter.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {
namespace rate_change_test {

namespace fs = std::filesystem;

constexpr int kSourcePictures = 35 * 24 + 10 * 30;

fs::path Sources() {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-rate-change-v4";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
        const std::string h264 = " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 30 ";
        const std::string aac = " -c:a aac -ac 2 ";
        const std::string part24 = "testsrc2=size=160x90:rate=24:duration=35";
        const std::string part30 = "testsrc=size=160x90:rate=30:duration=10";
        const auto tone = [](int seconds) {
            return " -f lavfi -i sine=r=48000:d=" + std::to_string(seconds) + " ";
        };
        PeerOutput(ffmpeg + "-f lavfi -i " + part24 + " -f lavfi -i " + part30 + tone(45) +
                   "-filter_complex \"[0:v]settb=1/90000,setpts=PTS-STARTPTS[a];[1:v]settb=1/"
                   "90000,setpts=PTS-STARTPTS[b];[a][b]concat=n=2:v=1:a=0[v]\" -map \"[v]\" "
                   "-map 2:a -fps_mode vfr -video_track_timescale 90000" +
                   h264 + aac + Quote(where / "late.mp4"));
        PeerOutput(ffmpeg + "-i " + Quote(where / "late.mp4") + " -c copy " +
                   Quote(where / "late.mkv"));
        PeerOutput(ffmpeg + "-f lavfi -i " + part24 + tone(35) + h264 + aac +
                   Quote(where / "part24.mp4"));
        PeerOutput(ffmpeg + "-f lavfi -i " + part30 + tone(10) + h264 + aac +
                   Quote(where / "part30.mp4"));
        const std::string healthy = " -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 ";
        PeerOutput(ffmpeg + "-f lavfi -i testsrc2=size=160x90:rate=25:duration=6" + healthy +
                   Quote(where / "steady25.mp4"));
        PeerOutput(ffmpeg + "-f lavfi -i testsrc2=size=160x90:rate=30000/1001:duration=6" +
                   healthy + Quote(where / "ntsc_b.mp4"));
        PeerOutput(ffmpeg +
                   "-f lavfi -i testsrc2=size=160x90:rate=25:duration=8 -vf "
                   "\"select='not(between(t\\,3\\,5))'\" -fps_mode vfr" +
                   healthy + Quote(where / "paused.mkv"));
        PeerOutput(ffmpeg + "-f lavfi -i testsrc2=size=160x90:rate=1/2:duration=20" + healthy +
                   Quote(where / "slides.mp4"));
        // A 15 fps timeline holding two pictures of every thirteen, as a capture that sends
        // pictures only when the screen changes.
        PeerOutput(ffmpeg +
                   "-f lavfi -i testsrc2=size=160x90:rate=15:duration=30 -vf "
                   "\"select='lt(mod(n\\,13)\\,2)'\" -fps_mode vfr -c:v mpeg4 -q:v 2 " +
                   Quote(where / "sparse.avi"));
        // The same timeline with a picture every 6 or 7 ticks: steps of no common grid but
        // the tick.
        PeerOutput(ffmpeg +
                   "-f lavfi -i testsrc2=size=160x90:rate=15:duration=30 -vf "
                   "\"select='gt(floor(n*0.15)\\,floor((n-1)*0.15))'\" -fps_mode vfr -c:v mpeg4 "
                   "-q:v 2 " +
                   Quote(where / "irregular.avi"));
        std::ofstream(where / "complete") << "v1\n";
    });
    return root;
}

struct Picture {
    double time = 0; // seconds
    std::string hash;
};

// The pictures ffmpeg decodes from the file, each with the time it is shown at (in the
// container's time base: the frame rate's would round the times of a faster part), hashed in
// `pixels` where given (a source's layout its lossless encode stores in another).
std::vector<Picture> ShownPictures(const fs::path& file, const std::string& pixels = "") {
    const std::string text =
        PeerOutput("ffmpeg -nostdin -v error -i " + Quote(file) +
                   " -map 0:v -fps_mode passthrough -enc_time_base:v -1 " +
                   (pixels.empty() ? "" : "-pix_fmt " + pixels + " ") + "-f framemd5 -");
    std::vector<Picture> pictures;
    double time_base = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        int num = 0, den = 0;
        if (std::sscanf(line.c_str(), "#tb 0: %d/%d", &num, &den) == 2 && den > 0)
            time_base = double(num) / den;
        if (line.empty() || line[0] == '#') continue;
        long long dts = 0, pts = 0;
        if (std::sscanf(line.c_str(), "%*d, %lld, %lld", &dts, &pts) == 2)
            pictures.push_back({double(pts) * time_base, line.substr(line.rfind(' ') + 1)});
    }
    return pictures;
}

// The source's pictures laid end to end, each part starting where the one before ended.
std::vector<Picture> Joined(const std::vector<fs::path>& parts) {
    std::vector<Picture> joined;
    double offset = 0;
    for (const fs::path& part : parts) {
        const std::vector<Picture> pictures = ShownPictures(part);
        for (const Picture& picture : pictures)
            joined.push_back({offset + picture.time, picture.hash});
        if (pictures.size() > 1)
            offset += pictures.back().time +
                      (pictures.back().time - pictures.front().time) / double(pictures.size() - 1);
    }
    return joined;
}

std::set<std::string> Hashes(const std::vector<Picture>& pictures) {
    std::set<std::string> hashes;
    for (const Picture& picture : pictures)
        hashes.insert(picture.hash);
    return hashes;
}

// Whether the output shows the picture within one source picture's length of its time.
bool ShownNear(const std::vector<Picture>& output, const Picture& picture, double length) {
    for (const Picture& shown : output)
        if (shown.hash == picture.hash && std::abs(shown.time - picture.time) <= length)
            return true;
    return false;
}

// Converts the inputs (joined one after another) into `output` with FFV1 video and PCM sound.
bool Convert(const std::vector<fs::path>& inputs, const fs::path& output,
             const std::string& video_options = "") {
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension(output.extension().string());
    profile.SetVideoProfile("codec=ffv1\n" + video_options);
    profile.SetAudioProfile("codec=pcm_s16le\n");
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        lines.push_back((i ? "#" + std::to_string(i) + "#" : "") + inputs[i].string());
    TOptionLines output_options{"output_filename=" + output.string()};
    TVideoConverter converter;
    return converter.Init(lines, output_options, profile) && converter.Encode();
}

// How many of the source's pictures (but the last) the output shows nowhere within one source
// picture's length of their time.
int Misplaced(const std::vector<Picture>& expected, const std::vector<Picture>& shown) {
    int misplaced = 0;
    for (std::size_t i = 0; i + 1 < expected.size(); ++i)
        if (!ShownNear(shown, expected[i], expected[i + 1].time - expected[i].time)) ++misplaced;
    return misplaced;
}

bool LogHolds(const RecordingLog& log, const std::string& part) {
    for (const LoggedLine& line : log.Lines())
        if (line.text.find(part) != std::string::npos) return true;
    return false;
}

TEST(RateChangeTest, EveryPictureIsShownAtItsTimeWhereverTheRateRises) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path root = Sources();
    const struct {
        const char* name;
        std::vector<fs::path> inputs;
    } sources[] = {
        {"mp4", {root / "late.mp4"}},
        {"mkv", {root / "late.mkv"}},
        {"joined", {root / "part24.mp4", root / "part30.mp4"}},
    };
    // Matroska times each picture; AVI runs at one rate.
    for (const auto& source : sources) {
        const std::vector<Picture> expected = Joined(source.inputs);
        for (const char* container : {"mkv", "avi"}) {
            SCOPED_TRACE(std::string(source.name) + " into " + container);
            const fs::path output = folder / (std::string(source.name) + "." + container);
            RecordingLog log;
            ASSERT_TRUE(Convert(source.inputs, output));
            EXPECT_FALSE(LogHolds(log, "dropped"));
            ASSERT_EQ(expected.size(), std::size_t(kSourcePictures));
            const std::vector<Picture> shown = ShownPictures(output);
            EXPECT_EQ(Hashes(shown), Hashes(expected));
            EXPECT_EQ(Misplaced(expected, shown), 0);
        }
    }
}

// Steady, reordered, paused and slow timelines look like none of the above and keep their
// pictures where they were.
TEST(RateChangeTest, HealthyTimelinesKeepEveryPictureAtItsTime) {
    ScratchDataFolder data;
    ScratchFolder folder;
    for (const char* name : {"steady25.mp4", "ntsc_b.mp4", "paused.mkv", "slides.mp4"})
        for (const char* container : {"mkv", "avi"}) {
            SCOPED_TRACE(std::string(name) + " into " + container);
            const fs::path source = Sources() / name;
            const fs::path output = folder / (std::string(name) + "." + container);
            ASSERT_TRUE(Convert({source}, output));
            const std::vector<Picture> expected = ShownPictures(source);
            const std::vector<Picture> shown = ShownPictures(output);
            EXPECT_EQ(Hashes(shown), Hashes(expected));
            EXPECT_EQ(Misplaced(expected, shown), 0);
        }
}

// Pictures sparse on a steady timeline: two of every thirteen ticks, a picture every 6 or 7
// ticks, and a real capture's cinepak AVI (pictures 5 to 11 ticks of a 15th apart).
TEST(RateChangeTest, PicturesSparseOnTheirTimelineAreShownAtTheirTimes) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const struct {
        fs::path file;
        std::string pixels; // compared in: FFV1 stores RGB as BGR0
    } sources[] = {{Sources() / "sparse.avi", ""},
                   {Sources() / "irregular.avi", ""},
                   {"/usr/share/doc/opencv-doc/examples/data/tree.avi", "rgb24"}};
    for (const auto& source : sources) {
        const std::vector<Picture> expected = ShownPictures(source.file, source.pixels);
        ASSERT_GT(expected.size(), 60u) << source.file;
        // Half a step of the source's timeline: a picture off by more shows on another's tick.
        const double tolerance = 0.5 / 15;
        for (const char* container : {"mkv", "avi"}) {
            SCOPED_TRACE(source.file.filename().string() + " into " + container);
            const fs::path output = folder / (source.file.stem().string() + "." + container);
            ASSERT_TRUE(Convert({source.file}, output));
            const std::vector<Picture> shown = ShownPictures(output, source.pixels);
            EXPECT_EQ(Hashes(shown), Hashes(expected));
            int misplaced = 0;
            for (const Picture& picture : expected)
                if (!ShownNear(shown, picture, tolerance)) ++misplaced;
            EXPECT_EQ(misplaced, 0);
        }
    }
}

TEST(RateChangeTest, ANamedSlowerRateLogsHowManyPicturesItDrops) {
    ScratchDataFolder data;
    ScratchFolder folder;
    const fs::path source = Sources() / "late.mp4";
    const fs::path output = folder / "at24.avi";
    RecordingLog log;
    ASSERT_TRUE(Convert({source}, output, "time_base=1/24\n"));
    const std::size_t kept = Hashes(ShownPictures(output)).size();
    const std::size_t lost = Hashes(ShownPictures(source)).size() - kept;
    EXPECT_GT(lost, 0u);
    EXPECT_TRUE(LogHolds(log, std::to_string(lost) + " of " + std::to_string(kSourcePictures) +
                                  " source pictures dropped"));
}

} // namespace rate_change_test
} // namespace pelvor::test
