// An encode shows the whole source picture in its display shape: an output of the source's
// size keeps the shape of its pixels (a 16:9 or 4:3 DVD picture's 720 columns), an output of a
// size of its own fits the picture whole, with bars; nothing is cut and nothing stretched.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace picture_shape_test {

namespace fs = std::filesystem;

// Each source is black with a white frame drawn along its edges, so a cut side loses it.
struct ShapeSource {
    const char* name;
    const char* size;
    const char* making; // ffmpeg's output options
    double display_aspect;
    const char* sample_aspect;     // as ffprobe writes it
    const char* copy_of = nullptr; // made by copying this source's stream
};

const ShapeSource kSources[] = {
    {"pal169.mpg", "720:576", "-target pal-dvd -aspect 16:9", 16.0 / 9, "64:45"},
    {"pal43.mpg", "720:576", "-target pal-dvd -aspect 4:3", 4.0 / 3, "16:15"},
    {"ntsc169.mpg", "720:480", "-target ntsc-dvd -aspect 16:9", 16.0 / 9, "32:27"},
    {"ntsc43.mpg", "720:480", "-target ntsc-dvd -aspect 4:3", 4.0 / 3, "8:9"},
    {"square.mp4", "320:240", "-c:v libx264 -pix_fmt yuv420p", 4.0 / 3, "1:1"},
    // The container's display size over a codec that says square pixels.
    {"container169.mkv", "", "-c copy -aspect 16:9", 16.0 / 9, "4:3", "square.mp4"},
};

fs::path Source(const ShapeSource& source) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-picture-shape-v3";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        for (const ShapeSource& s : kSources) {
            const std::string input =
                s.copy_of ? "-i " + Quote(where / s.copy_of)
                          : std::string("-f lavfi -i color=black:size=720x576:rate=25:"
                                        "duration=0.4 -vf \"scale=") +
                                s.size + ",setsar=1,drawbox=x=0:y=0:w=iw:h=ih:t=8:color=white\"";
            PeerOutput("ffmpeg -nostdin -y -v error " + input + " " + s.making + " " +
                       Quote(where / s.name));
        }
        std::ofstream(where / "complete") << "v1\n";
    });
    return root / source.name;
}

// An output: the container, its codec and the options of the encode.
struct ShapeRoad {
    const char* name;
    const char* extension;
    const char* codec;
    TOptionLines options;
    bool keeps_size; // the source's size and pixel shape; else 480x360 square pixels
};

const ShapeRoad kRoads[] = {
    {"matroska", "mkv", "mpeg2video", {"b=4000000"}, true},
    {"mp4", "mp4", "h264", {}, true},
    {"named size", "mkv", "h264", {"width=480", "height=360"}, false},
};

// The bright part of the first picture: where the source's frame lies in the output.
struct Bright {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    bool framed = false; // each of its four edges is a bright line: no side was cut
};

Bright BrightPart(const fs::path& file, int width, int height) {
    const std::string gray = PeerOutput("ffmpeg -nostdin -v error -i " + Quote(file) +
                                        " -frames:v 1 -f rawvideo -pix_fmt gray -");
    Bright bright;
    if (gray.size() != std::size_t(width) * std::size_t(height)) return bright;
    const auto lit = [&](int x, int y) {
        return std::uint8_t(gray[std::size_t(y) * width + x]) > 128;
    };
    bright.left = width;
    bright.top = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (lit(x, y)) {
                bright.left = std::min(bright.left, x);
                bright.top = std::min(bright.top, y);
                bright.right = std::max(bright.right, x + 1);
                bright.bottom = std::max(bright.bottom, y + 1);
            }
    if (bright.right <= bright.left) return bright;
    // A line counts as bright when most of it is (the coding blurs the corners).
    const auto column = [&](int x) {
        int n = 0;
        for (int y = bright.top; y < bright.bottom; ++y)
            n += lit(x, y) ? 1 : 0;
        return n * 10 >= (bright.bottom - bright.top) * 9;
    };
    const auto row = [&](int y) {
        int n = 0;
        for (int x = bright.left; x < bright.right; ++x)
            n += lit(x, y) ? 1 : 0;
        return n * 10 >= (bright.right - bright.left) * 9;
    };
    bright.framed = column(bright.left + 1) && column(bright.right - 2) && row(bright.top + 1) &&
                    row(bright.bottom - 2);
    return bright;
}

double Ratio(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return 0;
    return std::stod(text.substr(0, colon)) / std::stod(text.substr(colon + 1));
}

class EveryRoad : public ::testing::TestWithParam<ShapeRoad> {};

TEST_P(EveryRoad, TheWholePictureKeepsItsDisplayShape) {
    const ShapeRoad& road = GetParam();
    ScratchFolder folder;
    for (const ShapeSource& s : kSources) {
        SCOPED_TRACE(s.name);
        const fs::path output = folder / (fs::path(s.name).stem().string() + "." + road.extension);
        ASSERT_EQ(Encode(Source(s), output, {{road.codec, road.options, AVMEDIA_TYPE_VIDEO}}),
                  ENCRES_SUCCESS);
        const auto probe = ProbeStream(output, "v");
        const int width = std::stoi(probe.at("width"));
        const int height = std::stoi(probe.at("height"));
        const std::string sar =
            probe.count("sample_aspect_ratio") ? probe.at("sample_aspect_ratio") : "1:1";
        const auto source = ProbeStream(Source(s), "v");
        if (road.keeps_size) {
            EXPECT_EQ(width, std::stoi(source.at("width")));
            EXPECT_EQ(height, std::stoi(source.at("height")));
            EXPECT_EQ(sar, s.sample_aspect);
        } else {
            EXPECT_EQ(width, 480);
            EXPECT_EQ(height, 360);
            EXPECT_TRUE(sar == "1:1" || sar == "N/A" || sar == "0:1") << sar;
        }
        const double pixel = Ratio(sar) > 0 ? Ratio(sar) : 1;
        const Bright bright = BrightPart(output, width, height);
        EXPECT_TRUE(bright.framed);
        const double shown =
            (bright.right - bright.left) * pixel / double(bright.bottom - bright.top);
        EXPECT_NEAR(shown / s.display_aspect, 1, 0.03)
            << bright.left << "," << bright.top << " - " << bright.right << "," << bright.bottom;
        if (road.keeps_size) {
            // The picture fills the frame: no bars.
            EXPECT_LE(bright.left + bright.top, 2);
            EXPECT_GE(bright.right + bright.bottom, width + height - 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PictureShapeTest, EveryRoad, ::testing::ValuesIn(kRoads),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

} // namespace picture_shape_test
} // namespace pelvor::test
