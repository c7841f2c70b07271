// pelvor-mediatool decode against ffprobe -count_frames: the frames of every stream of files
// that decode through our own decoders (LPCM, raw video) and the rows routed to FFmpeg's.
#ifdef PELVOR_MEDIATOOL

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/own_decoder_fixtures.h"

namespace pelvor {
namespace mediatool_decode_test {

namespace fs = std::filesystem;
using FrameCounts = std::map<int, long>;

FrameCounts OurCounts(const fs::path& file) {
    std::istringstream lines(
        test::PeerOutput(std::string(PELVOR_MEDIATOOL) + " decode " + test::Quote(file)));
    FrameCounts counts;
    for (std::string line; std::getline(lines, line);) {
        int index = 0;
        long frames = 0;
        if (std::sscanf(line.c_str(), "stream.%d.frames=%ld", &index, &frames) == 2)
            counts[index] = frames;
    }
    return counts;
}

FrameCounts PeerCounts(const fs::path& file) {
    std::istringstream lines(test::PeerOutput(
        "ffprobe -v error -count_frames -show_entries stream=index,nb_read_frames -of csv=p=0 " +
        test::Quote(file)));
    FrameCounts counts;
    for (std::string line; std::getline(lines, line);) {
        int index = 0;
        long frames = 0;
        if (std::sscanf(line.c_str(), "%d,%ld", &index, &frames) == 2) counts[index] = frames;
    }
    return counts;
}

// Each own decoder through the tool; of the raw pictures, whose every layout the decoder's
// own tests compare frame by frame, one of each kind: a bottom-up DIB, a palette, planes with
// swapped chroma and packed 4:1:1.
TEST(MediatoolDecode, CountsTheFramesFfprobeCounts) {
    const test::ScratchFolder scratch; // the side files go here, not to the fixtures
    const auto& f = test::OwnDecoderFiles();
    std::vector<fs::path> files{f.lpcm.back().path, f.wmav1, f.qcelp};
    for (const test::RawVideoFile& raw : f.raw_video)
        for (const char* layout : {"bgr24", "pal8", "yv12", "uyyvyy411_Y411"})
            if (raw.pixel_format == layout) files.push_back(raw.path);
    ASSERT_EQ(files.size(), 7u); // every layout named above is among the fixtures
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const fs::path copy = scratch.path() / file.filename();
        fs::copy_file(file, copy);
        const FrameCounts peer = PeerCounts(copy);
        ASSERT_FALSE(peer.empty());
        EXPECT_EQ(OurCounts(copy), peer);
    }
}

// A sound file cut down to its header opens, but gives nothing: that is no success.
TEST(MediatoolDecode, AFileWithoutAFrameFails) {
    const test::ScratchFolder scratch;
    std::ifstream in(test::Fixtures().wav, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.resize(bytes.find("data") + 8);
    const fs::path file = scratch.path() / "header.wav";
    std::ofstream(file, std::ios::binary) << bytes;
    const test::Result run =
        test::RunPeer(std::string(PELVOR_MEDIATOOL) + " decode " + test::Quote(file));
    EXPECT_NE(run.Status, 0) << run.Output;
    EXPECT_NE(run.Output.find("no frame decoded"), std::string::npos) << run.Output;
}

// Every "duration=" the tool prints for `command` (probe prints one, decode its last). The
// probe also prints it for a file it does not accept as sound (pictures alone).
std::vector<double> ToolDurations(const std::string& command, const fs::path& file) {
    std::istringstream lines(
        test::RunPeer(std::string(PELVOR_MEDIATOOL) + " " + command + " " + test::Quote(file))
            .Output);
    std::vector<double> durations;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("duration=", 0) == 0) durations.push_back(std::atof(line.c_str() + 9));
    return durations;
}

// The timeline runs from the first picture shown to the last: not from packets an edit list
// cuts away (a clip copied from mid-GOP), nor from the decoding time of pictures shown later
// (B-frames), in an MP4 or a transport stream.
TEST(MediatoolDecode, ProbeAndDecodeLastWhatFfprobeSays) {
    constexpr double kPicture = 1.0 / 25;
    const test::ScratchFolder scratch;
    const fs::path source = test::MakeMedia(
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=4 -f lavfi -i sine=duration=4 "
        "-c:v libx264 -c:a aac -shortest",
        scratch.path() / "b-frames.mp4");
    const fs::path cut = test::MakeMedia("-ss 1.3 -i " + test::Quote(source) + " -c copy",
                                         scratch.path() / "cut.mp4");
    const fs::path ts =
        test::MakeMedia("-i " + test::Quote(source) + " -c copy", scratch.path() / "b-frames.ts");
    const fs::path video_only = test::MakeMedia("-i " + test::Quote(source) + " -an -c copy",
                                                scratch.path() / "b-frames only.mp4");
    for (const fs::path& file : {source, cut, ts, video_only}) {
        SCOPED_TRACE(file.filename().string());
        const double peer = test::PeerDuration(file);
        for (const char* command : {"probe", "decode"}) {
            SCOPED_TRACE(command);
            const std::vector<double> ours = ToolDurations(command, file);
            ASSERT_FALSE(ours.empty());
            EXPECT_NEAR(ours.back(), peer, kPicture);
        }
    }
}

} // namespace mediatool_decode_test
} // namespace pelvor

#endif
