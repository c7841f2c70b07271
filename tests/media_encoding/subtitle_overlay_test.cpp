// Subtitles drawn into the pictures of a video output: an encode with them differs from one
// without inside the subtitle's place during its display time and equals it everywhere else.
// The output is lossless (FFV1), so equal pictures decode to equal pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace subtitle_overlay_test {

namespace fs = std::filesystem;

struct Frame {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<std::uint8_t> bytes;
    int at(int x, int y, int c = 0) const {
        return bytes.at((std::size_t(y) * width + x) * channels + c);
    }
};

// A frame asked of a file: its number, as grey or RGB.
struct FrameAsked {
    fs::path file;
    int n;
    bool rgb = false;
};

// Each frame asked, decoded by one ffmpeg run that reads each file once.
std::vector<Frame> DecodedFrames(const std::vector<FrameAsked>& asked, int width, int height) {
    std::vector<fs::path> inputs;
    std::string command = "ffmpeg -nostdin -y -v error";
    std::string outputs;
    std::vector<fs::path> raws;
    for (const FrameAsked& a : asked) {
        auto input = std::find(inputs.begin(), inputs.end(), a.file);
        if (input == inputs.end()) {
            command += " -i " + Quote(a.file);
            input = inputs.insert(inputs.end(), a.file);
        }
        raws.push_back(a.file.string() + "." + std::to_string(a.n) + (a.rgb ? ".rgb" : ".grey"));
        outputs += " -map " + std::to_string(input - inputs.begin()) + ":v -vf select='eq(n\\," +
                   std::to_string(a.n) + ")' -frames:v 1 -f rawvideo -pix_fmt " +
                   (a.rgb ? "rgb24 " : "gray ") + Quote(raws.back());
    }
    PeerOutput(command + outputs);
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        std::ifstream in(raws[i], std::ios::binary);
        Frame frame{width, height, asked[i].rgb ? 3 : 1,
                    std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})};
        EXPECT_EQ(frame.bytes.size(), std::size_t(width) * height * frame.channels) << raws[i];
        frames.push_back(std::move(frame));
    }
    return frames;
}

struct Box {
    int left, top, right, bottom;
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Pixels that differ inside and outside the box.
std::pair<int, int> Differences(const Frame& a, const Frame& b, const Box& box) {
    int inside = 0, outside = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) ++(box.holds(x, y) ? inside : outside);
    return {inside, outside};
}

fs::path EncodeLossless(const fs::path& source, const fs::path& output, bool with_subtitles,
                        const std::vector<std::string>& subtitle_options = {}) {
    auto encoder = MakeEncoder(source, output,
                               {{"ffv1", {"time_base=1/25"}, AVMEDIA_TYPE_VIDEO, with_subtitles}});
    if (!subtitle_options.empty()) {
        const auto& sources = encoder->Streams(0).input_streams();
        EXPECT_EQ(sources.size(), 2u);
        if (sources.size() == 2) sources[1]->set_options(subtitle_options);
    }
    EXPECT_EQ(encoder->encode(), ENCRES_SUCCESS);
    return output;
}

TEST(SubtitleOverlayTest, BitmapSubtitlesAreDrawnInsideTheirRectangleWhileShown) {
    ScratchFolder folder;
    const fs::path source = EncodeSources().subtitled;
    const fs::path plain = EncodeLossless(source, folder.path() / "plain.mkv", false);
    const fs::path drawn = EncodeLossless(source, folder.path() / "drawn.mkv", true);
    // spumux's pictures: red 64x32 at (100,200) from 0.5 s to 1.5 s, blue 48x20 at (40,300)
    // from 2 s to 3 s; the box allows for the drawing's edge filtering.
    struct Probe {
        int frame;
        Box box;
        bool shown;
    };
    const Probe probes[] = {{5, {0, 0, 0, 0}, false},
                            {25, {96, 196, 168, 236}, true},
                            {62, {36, 296, 92, 324}, true},
                            {90, {0, 0, 0, 0}, false}};
    std::vector<FrameAsked> asked;
    for (const Probe& p : probes) {
        asked.push_back({plain, p.frame});
        asked.push_back({drawn, p.frame});
    }
    const std::vector<Frame> frames = DecodedFrames(asked, 720, 576);
    for (std::size_t i = 0; i < std::size(probes); ++i) {
        const Probe& p = probes[i];
        SCOPED_TRACE(p.frame);
        const auto [inside, outside] = Differences(frames[2 * i], frames[2 * i + 1], p.box);
        EXPECT_EQ(outside, 0);
        if (p.shown) {
            EXPECT_GT(inside, (p.box.right - p.box.left) * (p.box.bottom - p.box.top) / 2);
        }
    }
}

TEST(SubtitleOverlayTest, TextSubtitlesAreDrawnWhileShownInTheirStyleColour) {
    ScratchFolder folder;
    const fs::path source = Fixtures().mkv; // 160x120, "One" 0.2-0.9 s, "Two" 1.0-1.5 s
    const fs::path plain = EncodeLossless(source, folder.path() / "plain.mkv", false);
    const fs::path white = EncodeLossless(source, folder.path() / "white.mkv", true);
    const fs::path red =
        EncodeLossless(source, folder.path() / "red.mkv", true, {"PrimaryColour=&H000000FF"});
    const Box everywhere{0, 0, 160, 120};
    constexpr int kCompared[] = {2, 30, 45};
    // The plain and the white of each frame compared, then the white and the red of frame 12.
    std::vector<FrameAsked> asked;
    for (const int frame : kCompared) {
        asked.push_back({plain, frame});
        asked.push_back({white, frame});
    }
    asked.push_back({white, 12, true});
    asked.push_back({red, 12, true});
    const std::vector<Frame> frames = DecodedFrames(asked, 160, 120);
    for (std::size_t i = 0; i < std::size(kCompared); ++i) {
        const int frame = kCompared[i];
        SCOPED_TRACE(frame);
        const auto [differ, none] = Differences(frames[2 * i], frames[2 * i + 1], everywhere);
        EXPECT_EQ(none, 0);
        if (frame == 30) {
            EXPECT_GT(differ, 20) << "the text is drawn while shown";
        } else {
            EXPECT_EQ(differ, 0) << "nothing is drawn outside the display time";
        }
    }
    // The colour override turns the letters red where the two encodes differ.
    const Frame& white_rgb = frames[2 * std::size(kCompared)];
    const Frame& red_rgb = frames[2 * std::size(kCompared) + 1];
    int changed = 0, reddened = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            if (white_rgb.at(x, y, 1) - red_rgb.at(x, y, 1) < 60) continue;
            ++changed;
            if (red_rgb.at(x, y, 0) > red_rgb.at(x, y, 1) + 40) ++reddened;
        }
    ASSERT_GT(changed, 5);
    EXPECT_GT(reddened * 2, changed); // small letters: their edges blend with the picture
}

} // namespace subtitle_overlay_test
} // namespace pelvor::test
