// Lossless conversions of picture layouts users meet in AVI and Matroska files: the FFV1
// output keeps the source's layout and range (or takes the one ffmpeg takes where FFV1 lacks
// it), and its pictures decode to what ffmpeg decodes from the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "media/conversion/video_converter.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor::test {
namespace lossless_picture_test {

namespace fs = std::filesystem;

// The ffmpeg inputs the sources are made of; the sources of one input are made by one run.
const std::string kTestPicture = "-f lavfi -i testsrc=size=161x31:rate=10:duration=1";
const std::string kLargerTestPicture = "-f lavfi -i testsrc=size=160x120:rate=10:duration=1";
// ffmpeg converts into no packed 4:1:1: grey bytes of a picture's size are stored as one.
const std::string kGreyAs411 =
    "-f lavfi -i testsrc=size=240x30:rate=10:duration=1 -pix_fmt gray -f rawvideo - | ffmpeg "
    "-nostdin -y -v error -f rawvideo -pix_fmt uyyvyy411 -s 160x30 -r 10 -i -";
const std::string kMjpeg444 = "-c:v mjpeg -pix_fmt yuvj444p";

// Packed 4:1:1 (Y411) has no conversion in ffmpeg: its pictures are compared unpacked here.
constexpr const char* kPacked411 = "uyyvyy411";

struct Source {
    const char* name;
    const std::string& input;
    std::string encoding;    // ffmpeg's output options for the source
    const char* compared_as; // the layout both sides are hashed in; "" each in its own
    const char* output_format;
    const char* output_range; // ffprobe's color_range
};

const Source kSources[] = {
    {"mjpeg444.avi", kLargerTestPicture, kMjpeg444, "", "yuv444p", "pc"},
    {"mjpeg444.mkv", kLargerTestPicture, kMjpeg444, "", "yuv444p", "pc"},
    {"pal8.avi", kTestPicture, "-c:v rawvideo -pix_fmt pal8", "rgb24", "bgra", "unknown"},
    {"p422.avi", kTestPicture, "-c:v rawvideo -pix_fmt yuv422p -vtag P422", "", "yuv422p",
     "unknown"},
    {"v422.avi", kTestPicture, "-c:v rawvideo -pix_fmt yuyv422 -vtag V422", "yuv422p", "yuv422p",
     "unknown"},
    {"yvu9.avi", kTestPicture, "-c:v rawvideo -pix_fmt yuv410p -vtag YVU9", "", "yuv410p",
     "unknown"},
    {"y411.avi", kGreyAs411, "-c:v copy -vtag Y411", kPacked411, "yuv411p", "unknown"},
    // RGB of every layout takes the FFV1 layout ffmpeg chooses for it, also where the picture
    // chain has no row for either side (bgr0, deep planar RGB).
    {"huffyuv_rgb.avi", kTestPicture, "-c:v huffyuv -pix_fmt rgb24", "rgb24", "bgr0", "unknown"},
    {"ffv1_bgr0.mkv", kTestPicture, "-c:v ffv1 -pix_fmt bgr0", "rgb24", "bgr0", "unknown"},
    {"png_rgb24.mkv", kTestPicture, "-c:v png -pix_fmt rgb24", "rgb24", "bgr0", "unknown"},
    {"png_rgba.mkv", kTestPicture, "-c:v png -pix_fmt rgba", "rgba", "bgra", "unknown"},
    {"utvideo_gbrp.mkv", kTestPicture, "-c:v utvideo -pix_fmt gbrp", "rgb24", "bgr0", "unknown"},
    {"ffv1_gbrp10.mkv", kTestPicture, "-c:v ffv1 -pix_fmt gbrp10le", "", "gbrp10le", "unknown"},
    {"ffv1_rgb48.mkv", kTestPicture, "-c:v ffv1 -pix_fmt rgb48le", "", "gbrp16le", "unknown"},
};

// Makes every source in `folder`, one ffmpeg run for each input.
void MakeSources(const fs::path& folder) {
    std::vector<std::pair<const std::string*, std::string>> runs; // input, outputs
    for (const Source& source : kSources) {
        const std::string output = " " + source.encoding + " " + Quoted(folder / source.name);
        const auto run = std::find_if(runs.begin(), runs.end(),
                                      [&](const auto& r) { return r.first == &source.input; });
        if (run == runs.end())
            runs.emplace_back(&source.input, output);
        else
            run->second += output;
    }
    for (const auto& [input, outputs] : runs)
        PeerOutput("ffmpeg -nostdin -y -v error " + *input + outputs);
}

std::unique_ptr<TZELEncoderContext> Ffv1Profile() {
    auto profile = std::make_unique<TZELEncoderContext>();
    profile->SetContextName("FFV1");
    profile->SetDefaultFileExtension(".mkv");
    profile->SetVideoProfile("codec=ffv1\n");
    return profile;
}

// Each picture of a packed 4:1:1 file as planar 4:1:1 (ffmpeg's yuv411p frame bytes).
std::vector<std::string> Planar411Hashes(const fs::path& file, int width, int height) {
    const std::string packed =
        PeerOutput("ffmpeg -nostdin -v error -i " + Quoted(file) + " -map 0:v -f rawvideo -");
    const std::size_t frame_size = std::size_t(width) * height * 3 / 2;
    std::vector<std::string> hashes;
    for (std::size_t at = 0; at + frame_size <= packed.size(); at += frame_size) {
        std::vector<std::uint8_t> luma, u, v;
        for (std::size_t i = at; i < at + frame_size; i += 6) {
            u.push_back(std::uint8_t(packed[i]));
            v.push_back(std::uint8_t(packed[i + 3]));
            for (const std::size_t y : {i + 1, i + 2, i + 4, i + 5})
                luma.push_back(std::uint8_t(packed[y]));
        }
        luma.insert(luma.end(), u.begin(), u.end());
        luma.insert(luma.end(), v.begin(), v.end());
        hashes.push_back(Md5(luma));
    }
    return hashes;
}

// A file whose pictures are hashed in a layout ("" its own).
struct Hashed {
    fs::path file;
    std::string layout;
};

// Each file's pictures, hashed by one ffmpeg run with a stream for each file.
std::vector<std::vector<std::string>> PicturesOfEach(const std::vector<Hashed>& files) {
    std::string inputs, streams;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string index = std::to_string(i);
        inputs += " -i " + Quoted(files[i].file);
        streams += " -map " + index + ":v:0";
        if (!files[i].layout.empty()) streams += " -pix_fmt:" + index + " " + files[i].layout;
    }
    std::istringstream lines(
        PeerOutput("ffmpeg -nostdin -v error" + inputs + streams + " -c:v rawvideo -f framemd5 -"));
    std::vector<std::vector<std::string>> hashes(files.size());
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The stream's index first, the hash sixth.
        std::istringstream fields(line);
        std::vector<std::string> field;
        for (std::string f; field.size() < 6 && std::getline(fields, f, ',');)
            field.push_back(f.substr(f.find_first_not_of(' ')));
        const std::size_t stream = std::stoul(field.at(0));
        if (field.size() == 6 && stream < hashes.size()) hashes[stream].push_back(field[5]);
    }
    return hashes;
}

TEST(LosslessPicture, Ffv1OutputKeepsTheLayoutAndDecodesToTheSourcePictures) {
    ScratchDataFolder data;
    ScratchFolder folder;
    MakeSources(folder.path());
    std::vector<Hashed> hashed; // each source's input and output, but for the packed one's input
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        const fs::path input = folder / source.name;
        const fs::path output = folder / (std::string(source.name) + ".mkv");
        TVideoConverter converter;
        TOptionLines options{"output_filename=" + output.string()};
        ASSERT_TRUE(
            converter.Init(std::vector<std::string>{input.string()}, options, *Ffv1Profile()));
        ASSERT_TRUE(converter.Encode());
        const std::string info = PeerStreamInfo(output, "v:0");
        EXPECT_EQ(InfoValue(info, "pix_fmt"), source.output_format);
        EXPECT_EQ(InfoValue(info, "color_range"), source.output_range);
        const bool packed = std::string(source.compared_as) == kPacked411;
        if (!packed) hashed.push_back({input, source.compared_as});
        hashed.push_back({output, packed ? "" : source.compared_as});
    }
    const std::vector<std::vector<std::string>> pictures = PicturesOfEach(hashed);
    std::size_t next = 0;
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        const bool packed = std::string(source.compared_as) == kPacked411;
        const std::vector<std::string> wanted =
            packed ? Planar411Hashes(folder / source.name, 160, 30) : pictures[next++];
        ASSERT_EQ(wanted.size(), 10u);
        EXPECT_EQ(pictures[next++], wanted);
    }
}

} // namespace lossless_picture_test
} // namespace pelvor::test
