// Lossless conversions of picture layouts users meet in AVI and Matroska files: the FFV1
// output keeps the source's layout and range, and its pictures decode to what ffmpeg decodes
// from the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media/conversion/video_converter.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"

namespace pelvor::test {
namespace lossless_picture_test {

namespace fs = std::filesystem;

const std::string kTestPicture = "-f lavfi -i testsrc=size=161x31:rate=10:duration=1 ";
const std::string kMjpeg444 =
    "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v mjpeg -pix_fmt yuvj444p";

// Packed 4:1:1 (Y411) has no conversion in ffmpeg: its pictures are compared unpacked here.
constexpr const char* kPacked411 = "uyyvyy411";

struct Source {
    const char* name;
    std::string making;      // ffmpeg's arguments after -y
    const char* compared_as; // the layout both sides are hashed in; "" each in its own
    const char* output_format;
    const char* output_range; // ffprobe's color_range
};

const Source kSources[] = {
    {"mjpeg444.avi", kMjpeg444, "", "yuv444p", "pc"},
    {"mjpeg444.mkv", kMjpeg444, "", "yuv444p", "pc"},
    {"pal8.avi", kTestPicture + "-c:v rawvideo -pix_fmt pal8", "rgb24", "bgra", "unknown"},
    {"p422.avi", kTestPicture + "-c:v rawvideo -pix_fmt yuv422p -vtag P422", "", "yuv422p",
     "unknown"},
    {"v422.avi", kTestPicture + "-c:v rawvideo -pix_fmt yuyv422 -vtag V422", "yuv422p", "yuv422p",
     "unknown"},
    {"yvu9.avi", kTestPicture + "-c:v rawvideo -pix_fmt yuv410p -vtag YVU9", "", "yuv410p",
     "unknown"},
    // ffmpeg converts into no packed 4:1:1: grey bytes of a picture's size are stored as one.
    {"y411.avi",
     "-f lavfi -i testsrc=size=240x30:rate=10:duration=1 -pix_fmt gray -f rawvideo - | ffmpeg "
     "-nostdin -y -v error -f rawvideo -pix_fmt uyyvyy411 -s 160x30 -r 10 -i - -c:v copy "
     "-vtag Y411",
     kPacked411, "yuv411p", "unknown"},
};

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

std::vector<std::string> Pictures(const fs::path& file, const std::string& layout) {
    return PeerHashes("-i " + Quoted(file) + " -map 0:v " +
                      (layout.empty() ? "-c:v rawvideo" : "-pix_fmt " + layout));
}

TEST(LosslessPicture, Ffv1OutputKeepsTheLayoutAndDecodesToTheSourcePictures) {
    ScratchDataFolder data;
    ScratchFolder folder;
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        const fs::path input = MakeMedia(source.making, folder / source.name);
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
        const std::vector<std::string> wanted =
            packed ? Planar411Hashes(input, 160, 30) : Pictures(input, source.compared_as);
        ASSERT_EQ(wanted.size(), 10u);
        EXPECT_EQ(Pictures(output, packed ? "" : source.compared_as), wanted);
    }
}

} // namespace lossless_picture_test
} // namespace pelvor::test
