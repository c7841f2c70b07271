/*
 * Makes short audio streams with the ffmpeg and lame command line tools and hands out their paths.
 * AudioFrames triggers this at its first call, and ReadWholeFile loads a stream into memory for a
 * parser.
 */
#include "tests/media/audio_frame_fixtures.h"

#include <fstream>
#include <sstream>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {

namespace {

namespace fs = std::filesystem;

void MakeAudioFrameFixtures(const fs::path& root) {
    // Starts from an empty directory, so files left by an interrupted run do not remain.
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string tone = "ffmpeg -nostdin -y -v error -f lavfi -i "
                             "sine=frequency=440:sample_rate=48000:duration=0.5 ";
    const std::string six = "-af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' ";
    const auto out = [&](const char* name) { return Quote(root / name); };
    PeerOutput(tone + "-ac 2 -c:a mp2 -f mp2 " + out("tone.mp2"));
    PeerOutput(tone +
               "-ac 2 -c:a libmp3lame -write_xing 0 -id3v2_version 0 -write_id3v1 0 "
               "-f mp3 " +
               out("tone.mp3"));
    PeerOutput(tone + six + "-c:a ac3 -f ac3 " + out("tone.ac3"));
    PeerOutput(tone + "-ac 2 -c:a eac3 -f eac3 " + out("tone.eac3"));
    PeerOutput(tone + six + "-c:a dca -strict -2 -f dts " + out("tone.dts"));
    // Just the input for lame below, so it must be made first; it is not among the paths returned.
    PeerOutput(tone + "-ac 2 -c:a pcm_s16le " + out("tone.wav"));
    PeerOutput("lame --quiet -t --freeformat -b 320 " + out("tone.wav") + " " + out("free.mp3"));
    // Written after the last stream, so an interrupted run leaves no such file.
    std::ofstream(root / "complete") << "done\n";
}

} // namespace

const AudioFrameFixtures& AudioFrames() {
    static const AudioFrameFixtures fixtures = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "audio-frames-v1";
        MakeOnceUnderLock(root, MakeAudioFrameFixtures);
        // The order must follow the struct's members: they share one type, so a swap would still
        // compile.
        return AudioFrameFixtures{root / "tone.mp2",  root / "tone.mp3", root / "tone.ac3",
                                  root / "tone.eac3", root / "tone.dts", root / "free.mp3"};
    }();
    return fixtures;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string
    // and no error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace pelvor::test
