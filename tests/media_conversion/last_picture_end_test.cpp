// The last picture of a converted file shows to the end its container states, not a whole
// step of the pictures before it past it: two stills 2 s apart in a file of 2.04 s end at
// 2.04 s, as a copy and players end them. Where the file states no shorter end, the last
// picture lasts as the ones before it did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/codec_registry.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor::test {
namespace last_picture_end_test {

namespace fs = std::filesystem;

TEST(LastPictureEnd, TheLastPictureShowsToTheEndItsFileStates) {
    RegisterOwnItemTable();
    const struct {
        const char* name;
        const char* make; // ffmpeg's arguments for the Matroska source
        double seconds;   // how long the conversion lasts
    } cases[] = {
        // Each picture lasts a 25th, the second 2 s after the first: the file lasts 2.04 s.
        {"two stills 2 s apart, each a 25th long",
         "-f lavfi -i color=gray:size=96x72:rate=25:duration=0.08 -vf setpts=N*2/TB -fps_mode vfr "
         "-c:v mpeg4 -q:v 3",
         2.04},
        // Each picture lasts its 2 s: the file lasts 4 s, and so does its last picture.
        {"two stills each 2 s long",
         "-f lavfi -i color=gray:size=96x72:rate=1/2:duration=4 -c:v mpeg4 -q:v 3", 4.0},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = MakeMedia(c.make, folder.path() / "source.mkv");
        TZELEncoderContext profile;
        SetLosslessMkv(profile);
        const fs::path output = folder.path() / "out.mkv";
        EXPECT_EQ(UnexpectedLines(ConvertLogged({source.string()}, profile, output), {}), "");
        const auto format = ProbeRecords("format=duration", output);
        ASSERT_EQ(format.size(), 1u);
        // One picture of the output's rate either way.
        EXPECT_NEAR(ProbeNumber(format.front().at("duration")), c.seconds, 0.041);
        fs::remove(output);
    }
}

} // namespace last_picture_end_test
} // namespace pelvor::test
