// The RealMedia demuxer on damaged files: cut, flipped and zeroed copies decode as far as
// ffmpeg decodes them, resynchronising on the next packet header that can be trusted.
#ifdef PELVOR_MEDIATOOL

#include <gtest/gtest.h>

#include "tests/common/scratch_folder.h"
#include "tests/media/damaged_media.h"
#include "tests/media/demuxed_packets.h"

namespace pelvor {
namespace rm_damage_test {

namespace fs = std::filesystem;

// Four seconds of RealVideo 2.0 and AC-3, without an index: damage is passed by a scan.
const fs::path& DamageFixture() {
    static const fs::path file = test::MadeOnceByFfmpeg(
        "rm-damage-v2", "rv20_ac3.rm",
        "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -f lavfi -i "
        "sine=frequency=440:duration=4:sample_rate=48000 -c:v rv20 -b:v 1M -c:a ac3 -ac 2");
    return file;
}

TEST(RmDamage, DamagedCopiesDecodeAsFarAsTheirData) {
    const test::ScratchFolder scratch;
    const test::TypeFrames whole = test::PeerDecodedFrames(DamageFixture());
    ASSERT_EQ(whole.at("video"), 100.0);
    test::ExpectDamagedCopiesDecodeAsFarAsTheData(PELVOR_MEDIATOOL, DamageFixture(), whole, 4.0,
                                                  scratch.path());
}

// Without its header nothing names the streams or their codecs (ffmpeg guesses a raw AC-3
// stream from the bytes left): the file does not open, and the log says why.
TEST(RmDamage, ZeroedStartFailsNamingTheLostHeader) {
    const test::ScratchFolder scratch;
    test::FileBytes bytes = test::ReadFileBytes(DamageFixture());
    test::ZeroDamage("zeroed first 64 KiB", false).apply(bytes);
    const fs::path file = scratch.path() / "zeroed_start.rm";
    test::WriteFileBytes(file, bytes);
    const test::Result run =
        test::RunPeer(std::string(PELVOR_MEDIATOOL) + " decode " + test::Quote(file));
    EXPECT_NE(run.Status, 0);
    EXPECT_NE(run.Output.find("no file header (.RMF) at the start"), std::string::npos)
        << run.Output;
}

} // namespace rm_damage_test
} // namespace pelvor

#endif
