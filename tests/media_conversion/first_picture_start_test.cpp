// Where a conversion's pictures start when the source's first picture comes after its sound:
// by a fraction of a frame (H.264 with AAC in Matroska or TS, the sound stored before the
// first pictures or after them) or by a third of a second. A
// muxer that times each picture (Matroska) starts them at the first one's frame, so the output
// holds as many pictures as ffmpeg's conversion and shows the first where ffmpeg does; MP4,
// whose pictures follow each other from the file's start, shows the first from there, as
// ffmpeg's MP4 does. Each output is held against ffmpeg's conversion of the same source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "media/codec_registry.h"
#include "tests/common/healthy_run_lines.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_conversion/logged_conversion.h"

namespace pelvor::test {
namespace first_picture_start_test {

namespace fs = std::filesystem;

// How many pictures a file's first video stream decodes to, and when the first shows.
struct PictureStart {
    int count = 0;
    double first = std::numeric_limits<double>::quiet_NaN();
};

PictureStart ProbedPictureStart(const fs::path& file) {
    PictureStart start;
    const auto streams =
        ProbeRecords("stream=nb_read_frames", file, "-count_frames -select_streams v:0");
    if (!streams.empty()) start.count = std::stoi(streams.front().at("nb_read_frames"));
    for (const auto& frame :
         ProbeRecords("frame=pts_time", file, "-select_streams v:0 -read_intervals %+#8"))
        if (const double time = ProbeNumber(frame.at("pts_time")); !std::isnan(time))
            start.first = std::isnan(start.first) ? time : std::min(start.first, time);
    return start;
}

TEST(FirstPictureStart, AsManyPicturesAsFfmpegsConversionFromWhereItShowsTheFirst) {
    RegisterOwnItemTable();
    constexpr const char* kSound = " -f lavfi -i sine=d=2 ";
    constexpr const char* kH264Aac = " -c:v libx264 -pix_fmt yuv420p -c:a aac";
    const struct {
        const char* name;
        std::string make; // ffmpeg's arguments for the source
        const char* source_ext;
        const char* output_ext;
        const char* video; // our profile's lines, then ffmpeg's codecs for the same
        const char* audio;
        const char* peer_codecs;
        double rate;
        // How far ours may show the first picture from ffmpeg's, in frames: ffmpeg rounds a
        // first picture to the nearest frame, ours to the frame its later pictures fall on
        // too, a frame apart for pictures a third of a second late.
        double frames_apart = 0.5;
    } cases[] = {
        {"Matroska at 29.97, sound 23 ms before the pictures",
         std::string("-f lavfi -i testsrc2=size=160x120:rate=30000/1001:duration=2.01") + kSound +
             kH264Aac,
         "mkv", "mkv", "codec=ffv1\n", "codec=flac\n", "-c:v ffv1 -c:a flac", 30000.0 / 1001},
        // Its sound stored after two thirds of a second of pictures: the first picture
        // reaches its encoder before the sound that starts earlier.
        {"TS at 29.97, sound 21 ms before the pictures and stored after them",
         std::string("-f lavfi -i testsrc2=size=160x120:rate=30000/1001:duration=2.01") + kSound +
             kH264Aac + " -pes_payload_size 16000",
         "ts", "mkv", "codec=ffv1\n", "codec=flac\n", "-c:v ffv1 -c:a flac", 30000.0 / 1001},
        {"Matroska at 23.976, pictures 0.3 s late",
         std::string(
             "-itsoffset 0.3 -f lavfi -i testsrc2=size=160x120:rate=24000/1001:duration=2") +
             kSound + kH264Aac,
         "mkv", "mkv", "codec=ffv1\n", "codec=flac\n", "-c:v ffv1 -c:a flac", 24000.0 / 1001, 1},
        {"TS at 25, pictures 0.3 s late",
         std::string("-itsoffset 0.3 -f lavfi -i testsrc2=size=160x120:rate=25:duration=2") +
             kSound + kH264Aac,
         "ts", "mkv", "codec=ffv1\n", "codec=flac\n", "-c:v ffv1 -c:a flac", 25, 1},
        {"MP4 at 29.97, its sound's priming hidden",
         std::string("-f lavfi -i testsrc2=size=160x120:rate=30000/1001:duration=2") + kSound +
             kH264Aac,
         "mp4", "mkv", "codec=ffv1\n", "codec=flac\n", "-c:v ffv1 -c:a flac", 30000.0 / 1001},
        {"TS of pictures alone at 25",
         "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:v libx264 -pix_fmt yuv420p", "ts",
         "mkv", "codec=ffv1\n", "codec=flac\n", "-c:v ffv1 -c:a flac", 25},
        // MP4's pictures follow each other from its start: the first is shown from there.
        {"Matroska at 29.97 into MP4, pictures 0.3 s late",
         std::string(
             "-itsoffset 0.3 -f lavfi -i testsrc2=size=160x120:rate=30000/1001:duration=2") +
             kSound + kH264Aac,
         "mkv", "mp4", "codec=mpeg4\n", "codec=aac\n", "-c:v mpeg4 -c:a aac", 30000.0 / 1001},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source =
            MakeMedia(c.make, folder.path() / (std::string("source.") + c.source_ext));
        const fs::path peer = MakeMedia("-i " + Quoted(source) + " " + c.peer_codecs,
                                        folder.path() / (std::string("peer.") + c.output_ext));
        TZELEncoderContext profile;
        profile.SetDefaultFileExtension(c.output_ext);
        profile.SetVideoProfile(c.video);
        profile.SetAudioProfile(c.audio);
        const fs::path output = folder.path() / (std::string("out.") + c.output_ext);
        EXPECT_EQ(UnexpectedLines(ConvertLogged({source.string()}, profile, output), {}), "");
        const PictureStart ours = ProbedPictureStart(output);
        const PictureStart theirs = ProbedPictureStart(peer);
        EXPECT_EQ(ours.count, theirs.count);
        EXPECT_NEAR(ours.first, theirs.first, c.frames_apart / c.rate + 0.001);
        for (const fs::path& file : {source, peer, output})
            fs::remove(file);
    }
}

} // namespace first_picture_start_test
} // namespace pelvor::test
