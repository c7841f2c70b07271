// Phone videos whose MP4 track matrix says how to turn the picture: a conversion writes every
// picture turned (or mirrored) as ffmpeg's automatic rotation gives it, at the turned size, and
// a stream copy carries the matrix where ffmpeg's copy does (MP4, not Matroska); neither
// says a word about a healthy file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/conversion/encoder_profile.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor::test {
namespace turned_source_test {

namespace fs = std::filesystem;

// A track matrix's terms a, b, c, d (16.16), as the tkhd box holds them.
using Matrix = std::array<std::int32_t, 4>;

// The pictures ffmpeg writes before the matrix is set: a phone's 8-bit 4:2:0 in MP4, and
// deep or RGB layouts (which the picture chain turns in their own layout) in MOV.
struct Plain {
    const char* file;
    const char* encoding;
};
const Plain kPhone{"plain.mp4", "-c:v mpeg4 -q:v 2"};
const Plain kDeep{"deep.mov", "-c:v ffv1 -pix_fmt yuv420p10le"};
const Plain kRgb{"rgb.mov", "-c:v ffv1 -pix_fmt bgr0"};

struct TurnedSource {
    const char* name;
    const Plain& plain;
    Matrix matrix;
    const char* shown_size; // ffprobe's "width,height" of ffmpeg's conversion
};

constexpr std::int32_t kOne = 1 << 16;

// A 96x64 picture: a quarter turn shows it 64x96.
const TurnedSource kSources[] = {
    {"quarter_anticlockwise.mp4", kPhone, {0, kOne, -kOne, 0}, "64,96"},
    {"half.mp4", kPhone, {-kOne, 0, 0, -kOne}, "96,64"},
    {"quarter_clockwise.mp4", kPhone, {0, -kOne, kOne, 0}, "64,96"},
    {"mirrored_left_right.mp4", kPhone, {-kOne, 0, 0, kOne}, "96,64"},
    {"mirrored_top_bottom.mp4", kPhone, {kOne, 0, 0, -kOne}, "96,64"},
    {"mirrored_on_the_diagonal.mp4", kPhone, {0, kOne, kOne, 0}, "64,96"},
    {"mirrored_on_the_other_diagonal.mp4", kPhone, {0, -kOne, -kOne, 0}, "64,96"},
    {"deep_quarter_clockwise.mov", kDeep, {0, -kOne, kOne, 0}, "64,96"},
    {"rgb_mirrored_on_the_diagonal.mov", kRgb, {0, kOne, kOne, 0}, "64,96"},
};

// Writes `matrix` into the first tkhd box of `file`: the plain file ffmpeg made, turned.
void WriteTrackMatrix(const fs::path& file, const Matrix& matrix) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(io), {}};
    const std::size_t box = bytes.find("tkhd");
    ASSERT_NE(box, std::string::npos);
    // After the version and flags: the times, the track, the duration (wider in version 1),
    // then 8 reserved bytes, layer, group, volume and 2 reserved bytes.
    const bool wide = bytes.at(box + 4) == 1;
    const std::size_t at = box + 8 + (wide ? 32 : 20) + 16;
    ASSERT_LE(at + 36, bytes.size());
    const std::array<std::int32_t, 9> terms{matrix[0], matrix[1], 0, matrix[2], matrix[3],
                                            0,         0,         0, 1 << 30};
    std::string big_endian;
    for (const std::int32_t term : terms)
        for (int shift = 24; shift >= 0; shift -= 8)
            big_endian += char((std::uint32_t(term) >> shift) & 0xFF);
    io.clear();
    io.seekp(std::streamoff(at));
    io.write(big_endian.data(), std::streamsize(big_endian.size()));
}

class TurnedSourceTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder;
        std::string outputs;
        for (const Plain* plain : {&kPhone, &kDeep, &kRgb})
            outputs += std::string(" ") + plain->encoding + " " + Quoted(*folder_ / plain->file);
        PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i "
                   "testsrc=size=96x64:rate=10:duration=0.5" +
                   outputs);
        for (const TurnedSource& source : kSources) {
            const fs::path file = Source(source);
            fs::copy_file(*folder_ / source.plain.file, file);
            WriteTrackMatrix(file, source.matrix);
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static fs::path Source(const TurnedSource& source) { return *folder_ / source.name; }
    static fs::path Converted(const fs::path& input, const char* video, const char* extension) {
        TZELEncoderContext profile;
        profile.SetDefaultFileExtension(extension);
        profile.SetVideoProfile(std::string("codec=") + video + "\n");
        const fs::path output = input.string() + "." + video + "." + extension;
        EXPECT_EQ(UnexpectedLines(ConvertLogged({input.string()}, profile, output)), "");
        return output;
    }
    static inline ScratchFolder* folder_ = nullptr;
};

TEST_F(TurnedSourceTest, ConversionWritesThePicturesAsFfmpegTurnsThem) {
    for (const TurnedSource& source : kSources) {
        SCOPED_TRACE(source.name);
        const fs::path output = Converted(Source(source), "ffv1", "mkv");
        const auto shown = ProbeRecords("stream=width,height", output);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].at("width") + "," + shown[0].at("height"), source.shown_size);
        // ffmpeg turns the source's pictures by its matrix as it decodes them.
        const std::vector<std::string> wanted = PeerHashes("-i " + Quoted(Source(source)));
        ASSERT_EQ(wanted.size(), 5u);
        EXPECT_EQ(PeerHashes("-i " + Quoted(output)), wanted);
    }
}

TEST_F(TurnedSourceTest, CopyKeepsTheMatrixWhereFfmpegsCopyDoes) {
    for (const TurnedSource& source : {kSources[0], kSources[3]}) {
        for (const char* extension : {"mp4", "mkv"}) {
            SCOPED_TRACE(std::string(source.name) + " into " + extension);
            const fs::path copy = Converted(Source(source), "raw", extension);
            const fs::path peer = MakeMedia("-i " + Quoted(Source(source)) + " -c copy",
                                            copy.string() + ".peer." + extension);
            const std::string entries = "stream_side_data=displaymatrix";
            const auto kept = ProbeRecords(entries, peer);
            EXPECT_EQ(kept.size(), std::string(extension) == "mp4" ? 1u : 0u);
            EXPECT_EQ(ProbeRecords(entries, copy), kept);
        }
    }
}

} // namespace turned_source_test
} // namespace pelvor::test
