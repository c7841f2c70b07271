// A DVD title copied as it is shows every picture at the time its clip shows it: the title's
// pictures whose packets start with none get theirs from their picture headers. A small PAL
// title with B pictures, authored by dvdauthor, read by the DVD demuxer, copied into
// Matroska and MP4 and decoded by ffmpeg with its timestamps, held against its clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/media/stream_decoding.h"

namespace pelvor::test {
namespace copied_title_pictures_test {

#ifdef PELVOR_MEDIATOOL
const fs::path& TitleFolder() {
    static const fs::path root = MakeMediaOnce("copied_title_pictures_v1", [](const fs::path& f) {
        const std::string clip = Quote(f / "clip.mpg");
        const std::string disc = Quote(f / "disc");
        return std::vector<std::string>{
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25:duration=1.2"
            " -f lavfi -i sine=d=1.2:r=48000 -c:v mpeg2video -bf 2 -g 12 -b:v 2M -maxrate 9M"
            " -bufsize 1835k -c:a mp2 -ar 48000 -f dvd " +
                clip,
            "VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -t " + clip,
            "VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -T"};
    });
    return root;
}

class CopiedTitlePictures : public ::testing::TestWithParam<const char*> {};

TEST_P(CopiedTitlePictures, ShowEachPictureAtItsClipTime) {
    const ScratchFolder folder;
    const fs::path output = folder / (std::string("copy.") + GetParam());
    const Result run =
        RunPeer(std::string(PELVOR_MEDIATOOL) + " convert 'video:codec=raw;audio:codec=raw' " +
                Quote(TitleFolder() / "disc" / "VIDEO_TS" / "VTS_01_1.VOB") + " " + Quote(output));
    ASSERT_EQ(run.Status, 0) << run.Output;
    ExpectShownAsSource(PeerShownPictures(output), PeerShownPictures(TitleFolder() / "clip.mpg"),
                        0.01);
}

INSTANTIATE_TEST_SUITE_P(Outputs, CopiedTitlePictures, ::testing::Values("mkv", "mp4"));
#endif

} // namespace copied_title_pictures_test
} // namespace pelvor::test
