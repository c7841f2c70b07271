// Pictures into encoders at a constant frame rate: faster sources drop frames, slower ones
// repeat them, and encoders with delayed frames give all of them at the end.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace video_encode_test {

namespace fs = std::filesystem;

// Two seconds of ffmpeg's test picture at the given rate.
fs::path TestPicture(const std::string& rate) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-video-fixtures-v1";
    const fs::path file = root / ("testsrc_" + rate + ".mkv");
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        // Every rate a test asks for has to be in this list, since the path is returned without a
        // look at whether the file exists. At two seconds each, the files hold 100, 25 and 50
        // pictures.
        for (const char* r : {"50", "12.5", "25"})
            PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=160x120:rate=" +
                       std::string(r) + ":duration=2 -c:v mpeg4 -q:v 2 " +
                       Quote(where / ("testsrc_" + std::string(r) + ".mkv")));
        // Comes after all the ffmpeg runs, so a run cut short in between leaves no marker behind.
        std::ofstream(where / "complete") << "v1\n";
    });
    return file;
}

// One source and encoder pairing with the counters expected afterwards. In each row received less
// dropped plus duplicated comes to the 50 pictures of two seconds at 25 a second: 100 - 50 + 0, 25
// - 0 + 25, 50 - 0 + 0.
struct FrameRateCase {
    const char* source_rate;
    const char* codec;
    const char* output_name;
    std::vector<std::string> options;
    int frames_received;
    int frames_dropped;
    int frames_duplicated;
};

TEST(VideoEncodeTest, OutputKeepsTwentyFiveFramesASecond) {
    const FrameRateCase cases[] = {
        {"50", "mpeg2video", "fast.mpeg", {"time_base=1/25", "b=800000"}, 100, 50, 0},
        {"12.5", "mpeg2video", "slow.mpeg", {"time_base=1/25", "b=800000"}, 25, 0, 25},
        // B-frames: the encoder holds frames back until it is drained.
        {"25", "h264", "delayed.mp4", {"time_base=1/25", "bf=2", "pix_fmt=yuv420p"}, 50, 0, 0},
    };
    ScratchFolder folder;
    for (const FrameRateCase& c : cases) {
        SCOPED_TRACE(c.output_name);
        const fs::path output = folder.path() / c.output_name;
        // The encoder object is kept here, because its stream's counters are read after the run.
        auto encoder = MakeEncoder(TestPicture(c.source_rate), output,
                                   {{c.codec, c.options, AVMEDIA_TYPE_VIDEO}});
        // An assertion, not an expectation: after a failed run neither the counters nor the file
        // would tell anything.
        ASSERT_EQ(encoder->encode(), ENCRES_SUCCESS);
        const TMMStream_base& stream = encoder->Streams(0);
        EXPECT_EQ(stream.frames_received(), c.frames_received);
        EXPECT_EQ(stream.frames_dropped(), c.frames_dropped);
        EXPECT_EQ(stream.frames_duplicated(), c.frames_duplicated);
        // With -count_frames ffprobe decodes the stream and counts what comes out, so the number
        // does not rest on a header. Pictures still held in the encoder at the end and never
        // written would show as fewer than 50.
        const std::string probe =
            PeerOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                       "stream=nb_read_frames,r_frame_rate -of default=nw=1 " +
                       Quote(output));
        EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << probe;
        // The line end is part of the search text, so that 500 does not pass for 50.
        EXPECT_NE(probe.find("nb_read_frames=50\n"), std::string::npos) << probe;
        EXPECT_EQ(DecodeErrors(output), "");
    }
}

// The pictures' checksums of ffmpeg's decode of a file, in display order.
std::vector<std::string> PictureChecksums(const fs::path& file) {
    // framemd5 prints header lines starting with '#', then one line a picture with comma-separated
    // columns, the checksum last. Taking what follows the last space turns "0, 0, 0, 1, 28800,
    // abc" into "abc"; a line with no space is kept whole, because npos + 1 wraps to 0.
    const std::string lines =
        PeerOutput("ffmpeg -nostdin -v error -i " + Quote(file) + " -map 0:v -f framemd5 -");
    std::vector<std::string> sums;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(' ') + 1));
    return sums;
}

// At the source's own size and format the decoder's pictures reach the encoder by reference:
// held back by the encoder and repeated, each still shows its own picture.
TEST(VideoEncodeTest, PicturesHandedOnUnchangedKeepTheirOwnContent) {
    ScratchFolder folder;
    const fs::path source = TestPicture("12.5");
    const fs::path output = folder.path() / "lossless.mkv";
    // ffv1 is lossless, so a picture that arrives intact has the same checksum in the output as in
    // the source's own decode.
    ASSERT_EQ(Encode(source, output, {{"ffv1", {"time_base=1/25"}, AVMEDIA_TYPE_VIDEO}}),
              ENCRES_SUCCESS);
    const std::vector<std::string> decoded = PictureChecksums(source);
    const std::vector<std::string> encoded = PictureChecksums(output);
    // Both sizes are asserted before the loop, which keeps its index in range: the last output
    // picture, 49, looks up source picture 24 of 25.
    ASSERT_EQ(decoded.size(), 25u);
    ASSERT_EQ(encoded.size(), 50u);
    // At twice the source's rate each picture appears twice in a row: outputs 0 and 1 show source
    // picture 0, outputs 48 and 49 picture 24. A buffer overwritten while the encoder still held
    // it would break the match.
    for (std::size_t i = 0; i < encoded.size(); ++i)
        EXPECT_EQ(encoded[i], decoded[i / 2]) << "output picture " << i;
}

// The source rate is written as ffmpeg takes it and the output rate as ffprobe prints it, hence
// "25" beside "25/1".
struct DvdSourceCase {
    const char* file;
    const char* size;
    const char* rate;
    const char* output_rate;
    int frames;
};

// One second of ffmpeg's test picture in DVD frame sizes. In the program stream the first
// picture lies a frame after the timeline's zero (its decoding time comes first).
constexpr DvdSourceCase kDvdSources[] = {
    {"ntsc.mkv", "720x480", "30000/1001", "30000/1001", 30}, // NTSC keeps its period
    {"pal.mkv", "720x576", "25", "25/1", 25},
    {"pal50.mpg", "720x576", "50", "25/1", 25}, // no 50 frames a second on a DVD
};

fs::path DvdPicture(const DvdSourceCase& source) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-dvd-video-fixtures-v3";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        // The fixtures come from the same table the test walks, so a new row brings its own source
        // file along.
        for (const DvdSourceCase& c : kDvdSources)
            PeerOutput(
                "ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=" + std::string(c.size) +
                ":rate=" + c.rate + ":duration=1 -c:v mpeg2video -q:v 2 " + Quote(where / c.file));
        std::ofstream(where / "complete") << "v3\n";
    });
    return root / source.file;
}

// No time base is given to the encoder, only a bit rate, so the output's frame rate has to be
// chosen by the code under test. The 50 pictures of pal50.mpg must come out as 25.
TEST(VideoEncodeTest, DvdOutputsTakeTheFrameRateOfTheirStandard) {
    ScratchFolder folder;
    for (const DvdSourceCase& c : kDvdSources) {
        SCOPED_TRACE(c.file);
        const fs::path output = folder.path() / "title.vob";
        ASSERT_EQ(
            Encode(DvdPicture(c), output, {{"mpeg2video", {"b=4000000"}, AVMEDIA_TYPE_VIDEO}}),
            ENCRES_SUCCESS);
        const std::string probe =
            PeerOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                       "stream=nb_read_frames,r_frame_rate -of default=nw=1 " +
                       Quote(output));
        EXPECT_NE(probe.find("r_frame_rate=" + std::string(c.output_rate) + "\n"),
                  std::string::npos)
            << probe;
        EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(c.frames) + "\n"),
                  std::string::npos)
            << probe;
        // All cases write to the same name; removing the file keeps one case from probing the
        // output of the one before.
        fs::remove(output);
    }
}

// Formats the picture chain cannot convert itself reach the encoder through libswscale.
TEST(VideoEncodeTest, FullRangeAndPalettePicturesAreEncoded) {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-odd-format-fixtures-v1";
    const struct {
        const char* file;
        const char* arguments;
    } cases[] = {
        {"yuvj444p.avi", "-pix_fmt yuvj444p -c:v mjpeg"},
        {"pal8.avi", "-pix_fmt pal8 -c:v rawvideo"},
    };
    MakeOnceUnderLock(root, [&](const fs::path& where) {
        fs::create_directories(where);
        // The source files are made from the same rows that are encoded below, each with one
        // second of 25 pictures.
        for (const auto& c : cases)
            PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=64x48:rate=25:"
                       "duration=1 " +
                       std::string(c.arguments) + " " + Quote(where / c.file));
        std::ofstream(where / "complete") << "v1\n";
    });
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path output = folder.path() / "out.mkv";
        ASSERT_EQ(Encode(root / c.file, output, {{"ffv1", {}, AVMEDIA_TYPE_VIDEO}}),
                  ENCRES_SUCCESS);
        const std::vector<std::string> encoded = PictureChecksums(output);
        EXPECT_EQ(encoded.size(), 25u);
        // The test picture changes with every frame, so 25 pictures must give 25 different
        // checksums; a conversion that handed on one picture twice would shrink the set. The
        // contents are not compared with the source's.
        EXPECT_EQ(std::set<std::string>(encoded.begin(), encoded.end()).size(), 25u);
        fs::remove(output);
    }
}

TEST(VideoEncodeTest, ASourceThatCannotBeDecodedFailsTheEncodeAndWritesNothing) {
    ScratchFolder folder;
    const fs::path output = folder.path() / "undecodable.mkv";
    // The encoder is built on a good source first and the decoder spoilt only afterwards, so the
    // failure comes up inside encode() and not while the encoder is being set up.
    auto encoder = MakeEncoder(TestPicture("25"), output,
                               {{"mpeg2video", {"time_base=1/25"}, AVMEDIA_TYPE_VIDEO}});
    TMultimediaStream& source = *encoder->Streams(0).input_streams().front();
    // The decoders are closed before the options change, so that encode() has to open them again
    // and meets the bad value.
    source.close_decoders();
    source.set_options({"threads=banana"}); // the decoder refuses to open
    EXPECT_EQ(encoder->encode(), ENCRES_INITFAILURE);
    // Not even an empty output file may be left behind.
    EXPECT_FALSE(fs::exists(output));
}

TEST(VideoEncodeTest, LastPictureIsCopiedForVideoStreamsOnly) {
    ScratchFolder folder;
    auto encoder = MakeEncoder(TestPicture("25"), folder.path() / "copied.mkv",
                               {{"mpeg2video", {"time_base=1/25"}, AVMEDIA_TYPE_VIDEO}});
    TZelPictureBase picture;
    EXPECT_FALSE(encoder->Streams(0).Getoutput_pict(picture)) << "nothing encoded yet";
    ASSERT_EQ(encoder->encode(), ENCRES_SUCCESS);
    ASSERT_TRUE(encoder->Streams(0).Getoutput_pict(picture));
    EXPECT_EQ(picture.width, 160);
    EXPECT_EQ(picture.height, 120);
    EXPECT_EQ(picture.pixel_format, PFMT_YUV420P);
    // The picture handed out has a buffer of its own, so the test frees it here before passing the
    // same variable in again below.
    EXPECT_TRUE(picture.own_buffer);
    picture.free(true);

    auto copy =
        MakeEncoder(TestPicture("25"), folder.path() / "raw.mkv", {{"", {}, AVMEDIA_TYPE_VIDEO}});
    // The raw copy has to succeed as a run; only then does the missing picture say something about
    // copying.
    ASSERT_EQ(copy->encode(), ENCRES_SUCCESS);
    EXPECT_FALSE(copy->Streams(0).Getoutput_pict(picture)) << "a raw copy decodes nothing";
}

} // namespace video_encode_test
} // namespace pelvor::test
