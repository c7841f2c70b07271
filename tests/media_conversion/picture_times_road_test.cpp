// An encode learns its source's picture rate reading no more than it must: nothing for a DVD
// title, whose TV system fixes the rate, the index of an MP4 (fragmented too) or AVI, and a
// read of the whole stream only for containers without one.
// Each road gives the rate a player shows the pictures at, and the whole read stops at a
// cancel.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dvd/demux/dvd_demuxer.h"
#include "media/codec_registry.h"
#include "media/conversion/video_converter.h"
#include "media/encoding/picture_spacing.h"
#include "media/encoding/source_picture_times.h"
#include "media/encoding/stream_default_options.h"
#include "media/input/input_file_cluster.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"

namespace pelvor::test {
namespace picture_times_road_test {

namespace fs = std::filesystem;

fs::path Sources() {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-picture-times-road-v1";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error -f lavfi -i ";
        const std::string clip = "testsrc2=size=160x90:rate=25:duration=4";
        const std::string h264 = " -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 ";
        for (const char* ext : {"mp4", "mkv", "ts"})
            PeerOutput(ffmpeg + clip + h264 + Quote(where / (std::string("b25.") + ext)));
        PeerOutput(ffmpeg + clip + h264 + "-g 25 -movflags frag_keyframe+empty_moov " +
                   Quote(where / "fragments.mp4"));
        PeerOutput(ffmpeg + clip + " -c:v mpeg4 " + Quote(where / "b25.avi"));
        // A 15 fps timeline holding two pictures of every thirteen, as a capture that sends
        // pictures only when the screen changes.
        PeerOutput(ffmpeg +
                   "testsrc2=size=160x96:rate=15:duration=10 -vf \"select='lt(mod(n\\,13)\\,2)'\" "
                   "-fps_mode vfr -c:v cinepak " +
                   Quote(where / "sparse.avi"));
        PeerOutput(ffmpeg + clip + " -target pal-dvd -s 352x288 -b:v 400k " +
                   Quote(where / "b25.mpg"));
        PeerOutput("VIDEO_FORMAT=PAL dvdauthor -o " + Quote(where / "disc") + " -t " +
                   Quote(where / "b25.mpg") + " >/dev/null 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o " +
                   Quote(where / "disc") + " -T >/dev/null 2>&1");
        std::ofstream(where / "complete") << "v1\n";
    });
    return root;
}

class PictureTimesRoad : public testing::Test {
protected:
    // As the program starts: its own demuxers (AVI, DVD titles) read the sources.
    static void SetUpTestSuite() {
        RegisterDvdDemuxer();
        RegisterOwnItemTable();
    }

    // The source's first video stream, of its file as an encode opens it.
    TExtAvStream OpenVideo(const fs::path& file) {
        cluster_ = std::make_shared<TFFmpegInputFileCluster>();
        cluster_->Add_file(file.string(), 0);
        if (cluster_->open() <= 0) return {};
        const auto stream = cluster_->streams()->getstream_by_type(AVMEDIA_TYPE_VIDEO, 0);
        return stream && !stream->entries().empty() ? stream->entries().front() : TExtAvStream{};
    }

    ScratchDataFolder data_;
    std::shared_ptr<TFFmpegInputFileCluster> cluster_;
};

std::string Text(::AVRational q) {
    return std::to_string(q.num) + "/" + std::to_string(q.den);
}

TEST_F(PictureTimesRoad, EachContainerIsReadNoMoreThanItsTimesNeed) {
    const fs::path root = Sources();
    const struct {
        fs::path file;
        EPictureTimesRoad road;
        const char* rate;
    } cases[] = {
        {root / "disc" / "VIDEO_TS" / "VTS_01_0.IFO", EPictureTimesRoad::FixedRate, "25/1"},
        {root / "b25.mp4", EPictureTimesRoad::Index, "25/1"},
        {root / "b25.avi", EPictureTimesRoad::Index, "25/1"},
        // Every picture on a tick of the timeline, most ticks empty: the timeline's rate shows
        // each at its time, where runs of pictures average below it.
        {root / "sparse.avi", EPictureTimesRoad::Index, "15/1"},
        // FFmpeg indexes every fragment of an MP4 file when it opens.
        {root / "fragments.mp4", EPictureTimesRoad::Index, "25/1"},
        {root / "b25.mkv", EPictureTimesRoad::WholeRead, "25/1"},
        {root / "b25.ts", EPictureTimesRoad::WholeRead, "25/1"},
        {root / "b25.mpg", EPictureTimesRoad::WholeRead, "25/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        const TExtAvStream video = OpenVideo(c.file);
        ASSERT_NE(video.St, nullptr);
        int reads = 0;
        const TPictureTimes times = ReadPictureTimes(
            video, {.cancelled = {}, .progress = [&](std::int64_t, std::int64_t) { ++reads; }});
        EXPECT_EQ(int(times.road), int(c.road));
        EXPECT_EQ(reads > 0, c.road == EPictureTimesRoad::WholeRead);
        EXPECT_EQ(Text(SourceFrameRate(*video.St, FastestPictureRate(times.times))), c.rate);
    }
}

TEST_F(PictureTimesRoad, AWholeReadStopsAtACancel) {
    const TExtAvStream video = OpenVideo(Sources() / "b25.ts");
    ASSERT_NE(video.St, nullptr);
    int reads = 0;
    const TPictureTimes times =
        ReadPictureTimes(video, {.cancelled = [&] { return reads > 0; },
                                 .progress = [&](std::int64_t, std::int64_t) { ++reads; }});
    EXPECT_TRUE(times.cancelled);
    EXPECT_TRUE(times.times.empty());
    EXPECT_EQ(reads, 1);
}

// A conversion cancelled while its set-up reads the source ends as cancelled, not as a
// failure, and leaves no output.
TEST_F(PictureTimesRoad, AConversionCancelledInItsSetUpEndsCancelled) {
    ScratchFolder folder;
    TZELEncoderContext profile;
    profile.SetDefaultFileExtension(".mkv");
    profile.SetVideoProfile("codec=ffv1\n");
    const fs::path output = folder / "cancelled.mkv";
    TOptionLines output_options{"output_filename=" + output.string()};
    TVideoConverter converter;
    ASSERT_TRUE(converter.Init({(Sources() / "b25.ts").string()}, output_options, profile));
    RecordingLog log;
    converter.Cancel();
    EXPECT_FALSE(converter.Encode());
    EXPECT_EQ(converter.EncodeResult(), ENCRES_USERCANCEL);
    EXPECT_FALSE(fs::exists(output));
    for (const LoggedLine& line : log.Lines())
        EXPECT_NE(line.kind, LK_ERROR) << line.text;
}

} // namespace picture_times_road_test
} // namespace pelvor::test
