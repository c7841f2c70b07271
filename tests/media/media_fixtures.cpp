/*
 * Makes a set of short test clips in one folder of the build tree and hands out their paths.
 * Fixtures first works out the paths, then has the files made under a lock, and keeps the result
 * for the life of the process. Making them goes through PeerOutput, whose exception on a failed
 * command stops the work before the completion marker is written.
 */
#include "tests/media/media_fixtures.h"

#include <fstream>
#include <stdexcept>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/media/probe_in_process.h"

namespace pelvor::test {

namespace {

namespace fs = std::filesystem;

// Bump when the made content changes, so stale files are not reused.
constexpr const char* kFixtureVersion = "media-fixtures-v1";

// The version is part of the folder's name, so a new version starts in a folder of its own.
fs::path FixtureRoot() {
    return fs::path(PELVOR_BINARY_DIR) / "tests" / kFixtureVersion;
}

// Only names the paths and touches no file. The names must match what Make writes, including the
// part00 and part01 suffixes that split chooses.
MediaFixtures Describe(const fs::path& root) {
    MediaFixtures f;
    f.folder = root;
    f.mkv = root / "movie.mkv";
    f.mp4 = root / "movie.mp4";
    f.ts = root / "movie.ts";
    f.wav = root / "tone.wav";
    f.wav24 = root / "tone24.wav";
    f.flac = root / "tone.flac";
    f.ogg = root / "tone.ogg";
    f.mp3 = root / "tone.mp3";
    f.raw_mp3 = root / "frames.mp3";
    f.raw_ac3 = root / "frames.ac3";
    f.mkv_parts = {root / "movie.mkv.part00", root / "movie.mkv.part01"};
    return f;
}

void Ffmpeg(const std::string& arguments, const fs::path& output) {
    PeerOutput("ffmpeg -nostdin -y -v error " + arguments + " " + Quote(output));
}

void Make(const MediaFixtures& f) {
    const std::string video = "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 ";
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 ";
    const std::string stereo = "-ac 2 ";
    const std::string h264 = "-c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p ";
    const fs::path srt = f.folder / "subtitles.srt";
    // The temporary stream is closed at the end of this statement, so the subtitles are fully on
    // disk before ffmpeg reads them.
    std::ofstream(srt) << "1\n00:00:00,200 --> 00:00:00,900\nOne\n\n"
                          "2\n00:00:01,000 --> 00:00:01,500\nTwo\n\n";
    Ffmpeg(video + tone + "-i " + Quote(srt) + " -map 0 -map 1 -map 2 " + h264 + stereo +
               "-c:a aac -c:s srt",
           f.mkv);
    Ffmpeg(video + tone + h264 + stereo + "-c:a aac", f.mp4);
    Ffmpeg(video + tone + h264 + stereo + "-c:a mp2", f.ts);
    Ffmpeg(tone + stereo + "-c:a pcm_s16le", f.wav);
    Ffmpeg(tone + stereo + "-c:a pcm_s24le", f.wav24);
    Ffmpeg(tone + stereo + "-c:a flac", f.flac);
    Ffmpeg(tone + stereo + "-c:a libvorbis", f.ogg);
    Ffmpeg(tone + stereo + "-c:a libmp3lame", f.mp3);
    Ffmpeg(tone + stereo + "-c:a libmp3lame -write_xing 0 -id3v2_version 0 -write_id3v1 0",
           f.raw_mp3);
    Ffmpeg(tone + stereo + "-c:a ac3 -f ac3", f.raw_ac3);
    // This needs the finished movie.mkv. split -n 2 cuts it by bytes into two parts, and -d gives
    // numbered suffixes. Joined in order, the parts are the same bytes again.
    PeerOutput("cd " + Quote(f.folder) + " && split -n 2 -d movie.mkv movie.mkv.part");
}

} // namespace

std::string PeerOutput(const std::string& command) {
    // ffprobe's and ffmpeg's questions are answered in the test process where they can be.
    const Result result = RunReadingPeer(command);
    if (result.Status != 0)
        throw std::runtime_error("peer failed: " + command + "\n" + result.Output);
    return result.Output;
}

const MediaFixtures& Fixtures() {
    // A static local is initialized once, even with several threads calling. If making the files
    // throws, it stays uninitialized and the next call tries again.
    static const MediaFixtures fixtures = [] {
        const fs::path root = FixtureRoot();
        const MediaFixtures described = Describe(root);
        // The folder is emptied first, so leftovers of an interrupted run do not mix with new
        // files. The "complete" file is written last, so it exists only after Make has returned.
        MakeOnceUnderLock(root, [&](const fs::path&) {
            fs::remove_all(root);
            fs::create_directories(root);
            Make(described);
            std::ofstream(root / "complete") << kFixtureVersion << "\n";
        });
        return described;
    }();
    return fixtures;
}

} // namespace pelvor::test
