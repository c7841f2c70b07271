// A conversion holds its last picture as long as the source says it lasts: the steps before
// it, or its own duration where that is shorter. Two pictures 2 s apart in a file 2.04 s long
// end at 2.04 s, as the copy and ffmpeg end, not a whole step past the file's end.
#include <gtest/gtest.h>

#include <string>

#include "media/codec_registry.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor::test {
namespace last_picture_hold_test {

namespace fs = std::filesystem;

double VideoSeconds(const fs::path& file) {
    for (const auto& [section, record] : ProbeCompact(file, "-show_entries format=duration"))
        if (const auto found = record.find("duration"); found != record.end())
            return std::stod(found->second);
    return 0;
}

TEST(LastPictureHold, TheLastPictureEndsAtItsOwnDuration) {
    RegisterOwnItemTable();
    const ScratchFolder folder;
    const fs::path source = MakeMedia("-f lavfi -i color=gray:size=96x72:rate=25:duration=0.08 "
                                      "-vf setpts=N*50 -fps_mode vfr -c:v libx264 -preset "
                                      "ultrafast",
                                      folder.path() / "two.mkv");
    ASSERT_NEAR(VideoSeconds(source), 2.04, 0.001);
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension("mkv");
    profile.SetVideoProfile("codec=ffv1\n");
    const fs::path output = folder.path() / "out.mkv";
    EXPECT_EQ(UnexpectedLines(ConvertLogged({source.string()}, profile, output), {}), "");
    EXPECT_NEAR(VideoSeconds(output), 2.04, 0.001);
}

} // namespace last_picture_hold_test
} // namespace pelvor::test
