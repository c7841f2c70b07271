// The RealMedia demuxer on damaged files: cut, flipped and zeroed copies decode as far as
// ffmpeg decodes them, resynchronising on the next packet header that can be trusted.
#ifdef PELVOR_MEDIATOOL

#include <gtest/gtest.h>

#include "tests/common/scratch_folder.h"
#include "tests/media/damaged_media.h"

namespace pelvor {
namespace rm_damage_test {

namespace fs = std::filesystem;

TEST(RmDamage, DamagedCopiesDecodeAsFarAsTheirData) {
    // Four seconds of RealVideo 2.0 and AC-3, without an index: damage is passed by a scan.
    const fs::path original = test::MadeOnceByFfmpeg(
        "rm-damage-v1", "rv20_ac3.rm",
        "-f lavfi -i testsrc=size=320x240:rate=25:duration=4 -f lavfi -i "
        "sine=frequency=440:duration=4:sample_rate=48000 -c:v rv20 -b:v 1M -c:a ac3 -ac 2");
    const test::ScratchFolder scratch;
    ASSERT_EQ(test::DecodeWithFfmpeg(original).at("video"), 100.0);
    test::ExpectDamagedCopiesDecodeAsFarAsTheData(PELVOR_MEDIATOOL, original, 4.0, scratch.path());
}

} // namespace rm_damage_test
} // namespace pelvor

#endif
