// Transport streams read through FFmpeg's demuxer, damaged: cut, flipped and zeroed copies
// decode as far as ffmpeg decodes them, and damaged times (a PES header's bits flipped) do not
// stretch the timeline.
#ifdef PELVOR_MEDIATOOL

#include <gtest/gtest.h>

#include "tests/common/scratch_folder.h"
#include "tests/media/damaged_media.h"

namespace pelvor {
namespace ts_damage_test {

namespace fs = std::filesystem;

constexpr const char* kSources = "-f lavfi -i testsrc=size=320x240:rate=25:duration=20 -f lavfi "
                                 "-i sine=f=440:r=48000:d=20 ";

TEST(TsDamage, DamagedCopiesDecodeAsFarAsTheirDataWithinTheirDuration) {
    // Twenty seconds, so that a flipped time stands out against the stream's line: H.264 and
    // AAC, whose damaged frames may change their channel layout, and MPEG-2 and MP2.
    const fs::path files[] = {
        test::MadeOnceByFfmpeg("ts-damage-h264-v2", "h264_aac.ts",
                               std::string(kSources) + "-c:v libx264 -g 25 -c:a aac"),
        test::MadeOnceByFfmpeg("ts-damage-mpeg2-v2", "mpeg2_mp2.ts",
                               std::string(kSources) + "-c:v mpeg2video -c:a mp2"),
    };
    const test::ScratchFolder scratch;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const test::TypeFrames whole = test::PeerDecodedFrames(file);
        ASSERT_EQ(whole.at("video"), 500.0);
        test::ExpectDamagedCopiesDecodeAsFarAsTheData(PELVOR_MEDIATOOL, file, whole, 20.0,
                                                      scratch.path(), true);
    }
}

} // namespace ts_damage_test
} // namespace pelvor

#endif
