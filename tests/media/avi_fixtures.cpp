/*
 * Makes test clips by running ffmpeg and reads a file's packets back through ffprobe, so that a
 * demuxer's results can be held against another reader's. Each maker leaves the writing to
 * MakeOnceUnderLock, and a function-local static keeps the resulting paths, so later calls in the
 * same process return at once.
 */
#include "tests/media/avi_fixtures.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {

namespace {

namespace fs = std::filesystem;

// The arguments go in unquoted, as they hold several options; only the output path is quoted. It
// comes last because ffmpeg applies options to the file named after them.
void RunFfmpeg(const std::string& arguments, const fs::path& output) {
    PeerOutput("ffmpeg -nostdin -y -v error " + arguments + " " + Quote(output));
}

AviFixtures DescribeAviFiles(const fs::path& root) {
    AviFixtures f;
    f.folder = root;
    f.dx50_mp3 = root / "dx50_mp3.avi";
    f.dx50_global = root / "dx50_global.avi";
    f.div3_ac3 = root / "div3_ac3.avi";
    f.mjpeg_pcm = root / "mjpeg_pcm.avi";
    f.raw_u8 = root / "raw_u8.avi";
    f.two_audio = root / "two_audio.avi";
    f.dv = root / "dv.avi";
    return f;
}

void MakeAviFiles(const AviFixtures& f) {
    const std::string video = "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 ";
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 ";
    const std::string mpeg4 = "-c:v mpeg4 -vtag DX50 -bf 2 -g 12 ";
    RunFfmpeg(video + tone + mpeg4 + "-c:a libmp3lame", f.dx50_mp3);
    RunFfmpeg(video + tone + mpeg4 + "-flags +global_header -c:a libmp3lame", f.dx50_global);
    RunFfmpeg(video + tone + "-c:v msmpeg4 -vtag DIV3 -c:a ac3", f.div3_ac3);
    RunFfmpeg(video + tone + "-c:v mjpeg -c:a pcm_s16le", f.mjpeg_pcm);
    RunFfmpeg(video + tone + "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8", f.raw_u8);
    // Inputs 0, 1 and 2 are the picture and the two tones. Without the maps ffmpeg would choose a
    // single audio stream for the output.
    RunFfmpeg(video + tone + tone +
                  "-map 0 -map 1 -map 2 -c:v mjpeg -c:a pcm_s16le -metadata:s:a:0 title=English "
                  "-metadata:s:a:1 title=German",
              f.two_audio);
    // The DV encoder takes only a few fixed picture sizes, so the 160x120 source cannot serve
    // here.
    RunFfmpeg("-f lavfi -i testsrc=size=720x576:rate=25:duration=1 " + tone +
                  "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -f avi",
              f.dv);
}

} // namespace

const AviFixtures& MadeAviFixtures() {
    static const AviFixtures fixtures = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "avi-fixtures-v1";
        const AviFixtures described = DescribeAviFiles(root);
        // MakeAviFiles writes under root while the clearing and the mark use folder, so both must
        // name the same place.
        MakeOnceUnderLock(root, [&](const fs::path& folder) {
            fs::remove_all(folder);
            fs::create_directories(folder);
            MakeAviFiles(described);
            std::ofstream(folder / "complete") << "avi-fixtures-v1\n";
        });
        return described;
    }();
    return fixtures;
}

// Each frame takes 256 * 128 * 3 = 98,304 bytes; 119 seconds at 100 frames make 11,900 of them,
// 1,169,817,600 bytes, which is past the 1,073,741,824 of 1 GiB before the sound is counted.
const fs::path& OpenDmlFixture() {
    static const fs::path file = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "avi-opendml-v2";
        MakeOnceUnderLock(root, [](const fs::path& folder) {
            fs::remove_all(folder);
            fs::create_directories(folder);
            // A flat colour keeps making it quick. Frames of 96 KiB are buffers a sanitized
            // reader takes again from its allocator's pools; full-HD frames were mapped afresh,
            // page by page, which cost most of each pass. 11,900 of them pass 1 GiB.
            RunFfmpeg("-f lavfi -i color=c=blue:size=256x128:rate=100 -f lavfi -i "
                      "sine=frequency=440:sample_rate=48000 -t " +
                          std::to_string(kOpenDmlSeconds) +
                          " -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le",
                      folder / "opendml.avi");
            std::ofstream(folder / "complete") << "avi-opendml-v2\n";
        });
        return root / "opendml.avi";
    }();
    return file;
}

PeerFile ProbePeerFile(const fs::path& file) {
    PeerFile peer;
    std::istringstream probe(
        PeerOutput("ffprobe -v error -of csv=p=0 -show_data_hash md5 -show_entries "
                   "packet=stream_index,dts_time,size,flags,data_hash:stream=codec_tag " +
                   Quote(file)));
    std::string line;
    while (std::getline(probe, line)) {
        int stream = 0, size = 0;
        double dts = 0;
        char flags[8] = {};
        char md5[33] = {};
        unsigned tag = 0;
        // A packet line fills all five fields. A tag line starting with 0x fills one, as %d reads
        // the 0 and then meets x instead of a comma, so it goes on to the second pattern. A line
        // fitting neither, such as a packet whose time is N/A, is passed over.
        if (std::sscanf(line.c_str(), "%d,%lf,%d,%7[^,],MD5:%32s", &stream, &dts, &size, flags,
                        md5) == 5)
            peer.packets[stream].push_back({dts, size, flags[0] == 'K', md5});
        else if (std::sscanf(line.c_str(), "0x%x", &tag) == 1)
            peer.codec_tags.push_back(tag);
    }
    return peer;
}

} // namespace pelvor::test
