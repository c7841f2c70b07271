// Two film recordings as DVDs and broadcasts carry them (soft telecine: pictures stepping by 33
// and 50 ms in turn) joined with `cat`, shorter and longer than the step back a section opens
// on by itself: converted, the join keeps every picture of both recordings and their sound,
// pictures and sound as long as the two recordings together, nothing said.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "media/codec_registry.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/libav_peer.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor::test {
namespace joined_film_test {

namespace fs = std::filesystem;

// A program stream of `seconds` of pulldown film and AC-3 sound.
fs::path FilmRecording(const fs::path& folder, int seconds) {
    const std::string length = std::to_string(seconds);
    const fs::path pictures = folder / "film.m2v";
    const fs::path sound = MakeMedia(
        "-f lavfi -i sine=f=440:r=48000:d=" + length + " -c:a ac3 -b:a 96k", folder / "film.ac3");
    RunPeerOrThrow("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=176x120:rate=24000/1001:"
                   "duration=" +
                   length +
                   " -pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 -b 1500 -a 1 -n n "
                   "-p -R 2 -o " +
                   Quoted(pictures) + " 2>/dev/null");
    const fs::path recording = folder / "film.mpg";
    RunPeerOrThrow("mplex -v 0 -f 3 -o " + Quoted(recording) + " " + Quoted(pictures) + " " +
                   Quoted(sound));
    return recording;
}

TEST(JoinedFilm, EveryPictureOfBothRecordingsIsKeptInStepWithItsSound) {
    for (const int seconds : {2, 4}) {
        SCOPED_TRACE(std::to_string(seconds) + " s recordings");
        const ScratchFolder folder;
        const fs::path recording = FilmRecording(folder.path(), seconds);
        const fs::path joined = folder.path() / "joined.mpg";
        RunPeerOrThrow("cat " + Quoted(recording) + " " + Quoted(recording) + " > " +
                       Quoted(joined));

        TZELEncoderContext profile;
        SetLosslessMkv(profile);
        const fs::path output = folder.path() / "out.mkv";
        EXPECT_EQ(UnexpectedLines(ConvertLogged({joined.string()}, profile, output), {}), "");

        const std::map<std::string, double> one = PeerDecodedFrames(recording);
        const std::map<std::string, double> converted = PeerDecodedFrames(output);
        EXPECT_EQ(converted.at("video"), 2 * one.at("video"));
        EXPECT_NEAR(converted.at("audio"), 2 * one.at("audio"), 0.05);
        EXPECT_NEAR(PeerDuration(output), 2 * seconds, 0.1);
    }
}

} // namespace joined_film_test
} // namespace pelvor::test
