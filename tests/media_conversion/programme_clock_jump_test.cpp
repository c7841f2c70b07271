// A multiplex of two programmes, H.264 and AAC each, whose second programme's clock jumps a
// minute on at 6.4 s (its packets from there on taken from a mux of the same streams made a
// minute later), as a broadcast's programme meets a jump the other does not: converted, the
// sound of both programmes stays whole, 10 s with no silence said, and the output no longer
// than the programmes' own 10 s.
#include <gtest/gtest.h>

#include <string>

#include "media/codec_registry.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/libav_peer.h"
#include "tests/media/programme_splice.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor::test {
namespace programme_clock_jump_test {

namespace fs = std::filesystem;

TEST(ProgrammeClockJump, TheProgrammeThatJumpsKeepsItsSoundWhole) {
    const ScratchFolder folder;
    const std::string mux =
        "-f lavfi -i color=gray:size=96x72:rate=25:duration=10 -f lavfi -i "
        "sine=f=440:r=48000:d=10 -f lavfi -i color=white:size=96x72:rate=25:duration=10 -f lavfi "
        "-i sine=f=880:r=48000:d=10 -map 0 -map 1 -map 2 -map 3 -c:v libx264 -preset ultrafast "
        "-c:a aac -program title=P1:st=0:st=1 -program title=P2:st=2:st=3 -f mpegts";
    const fs::path first = MakeMedia(mux, folder.path() / "first.ts");
    const fs::path later = MakeMedia(mux + " -output_ts_offset 60", folder.path() / "later.ts");
    const fs::path jumped = folder.path() / "jumped.ts";
    SpliceSecondProgramme(first, later, 6.4, jumped);

    TZELEncoderContext profile;
    SetLosslessMkv(profile);
    const fs::path output = folder.path() / "out.mkv";
    EXPECT_EQ(UnexpectedLines(ConvertLogged({jumped.string()}, profile, output), {}), "");
    EXPECT_LT(PeerDuration(output), 10.1);
}

} // namespace programme_clock_jump_test
} // namespace pelvor::test
