// A song's cover picture (an attached picture) reaches the MP3, FLAC or M4A it is converted
// to as ffmpeg's copy of the picture writes it: one attached picture stream, the same bytes
// and tags, and no word said about it. Matroska keeps it as an attached file that reads back
// as the same cover.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/conversion/encoder_profile.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor::test {
namespace cover_picture_test {

namespace fs = std::filesystem;

struct Output {
    const char* extension;
    const char* codec; // our profile's audio codec
    const char* peer;  // ffmpeg's audio encoder
    // Whether ffmpeg's copy of the picture keeps it as the cover (its Matroska copy makes it
    // a video track of one picture: there the source's cover is the reference).
    bool peer_keeps_cover = true;
};

const Output kOutputs[] = {
    {"mp3", "mp3", "libmp3lame"},
    {"flac", "flac", "flac"},
    {"m4a", "aac", "aac"},
    {"mkv", "flac", "flac", false},
};

// Songs with a JPEG cover in each container that keeps one.
const char* const kSources[] = {"song.m4a", "song.mp3", "song.flac"};

const char* SourceEncoder(const std::string& source) {
    for (const Output& output : kOutputs)
        if (source.ends_with(std::string(".") + output.extension)) return output.peer;
    return "";
}

class CoverPictureTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder;
        const fs::path cover =
            MakeMedia("-f lavfi -i testsrc=size=64x48 -frames:v 1", *folder_ / "cover.jpg");
        const std::string inputs = "-f lavfi -i sine=d=1 -i " + Quoted(cover) +
                                   " -map 0 -map 1 -c:v copy -disposition:v attached_pic";
        for (const char* source : kSources)
            MakeMedia(inputs + " -c:a " + SourceEncoder(source), *folder_ / source);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static inline ScratchFolder* folder_ = nullptr;
};

// The cover stream as ffprobe describes it.
std::string CoverStream(const fs::path& file) {
    return PeerOutput("ffprobe -v error -select_streams v -of compact=p=0 -show_entries "
                      "stream=codec_name,width,height:stream_disposition=attached_pic:"
                      "stream_tags=title,comment " +
                      Quoted(file));
}

// The hash of the cover's bytes.
std::string CoverHash(const fs::path& file) {
    return PeerOutput("ffmpeg -nostdin -v error -i " + Quoted(file) +
                      " -map 0:v -c copy -f streamhash -hash md5 -");
}

TEST_F(CoverPictureTest, ReachesTheOutputAsFfmpegCopiesIt) {
    for (const char* source : kSources) {
        const fs::path input = *folder_ / source;
        ASSERT_NE(CoverStream(input).find("attached_pic=1"), std::string::npos) << source;
        const std::string source_cover = CoverHash(input);
        for (const Output& output : kOutputs) {
            const std::string name = std::string(source) + "." + output.extension;
            SCOPED_TRACE(name);
            TZELEncoderContext profile;
            profile.SetDefaultFileExtension(output.extension);
            profile.SetAudioProfile(std::string("codec=") + output.codec + "\n");
            const fs::path converted = *folder_ / name;
            EXPECT_EQ(UnexpectedLines(ConvertLogged({input.string()}, profile, converted)), "");
            EXPECT_NE(CoverStream(converted).find("attached_pic=1"), std::string::npos);
            EXPECT_EQ(CoverHash(converted), source_cover);
            if (!output.peer_keeps_cover) continue;
            const fs::path peer =
                MakeMedia("-i " + Quoted(input) + " -c:v copy -c:a " + output.peer,
                          *folder_ / ("peer." + name));
            EXPECT_EQ(CoverStream(converted), CoverStream(peer));
        }
    }
}

} // namespace cover_picture_test
} // namespace pelvor::test
