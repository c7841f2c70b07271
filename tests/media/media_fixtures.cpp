#include "tests/media/media_fixtures.h"

#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

#include "tests/common/scratch_folder.h"

namespace pelvor::test {

namespace {

std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

void Ffmpeg(const std::string& arguments, const std::filesystem::path& output) {
    PeerOutput("ffmpeg -nostdin -y -v error " + arguments + " " + Quoted(output));
}

MediaFixtures Make(const ScratchFolder& scratch) {
    MediaFixtures f;
    f.folder = scratch.path();
    const std::string video = "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 ";
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 ";
    const std::string stereo = "-ac 2 ";
    const std::string h264 = "-c:v libx264 -preset veryfast -bf 3 -pix_fmt yuv420p ";
    const auto srt = scratch.Write("subtitles.srt", "1\n00:00:00,200 --> 00:00:00,900\nOne\n\n"
                                                    "2\n00:00:01,000 --> 00:00:01,500\nTwo\n\n");
    f.mkv = scratch / "movie.mkv";
    Ffmpeg(video + tone + "-i " + Quoted(srt) + " -map 0 -map 1 -map 2 " + h264 + stereo +
               "-c:a aac -c:s srt",
           f.mkv);
    f.mp4 = scratch / "movie.mp4";
    Ffmpeg(video + tone + h264 + stereo + "-c:a aac", f.mp4);
    f.ts = scratch / "movie.ts";
    Ffmpeg(video + tone + h264 + stereo + "-c:a mp2", f.ts);
    f.wav = scratch / "tone.wav";
    Ffmpeg(tone + stereo + "-c:a pcm_s16le", f.wav);
    f.wav24 = scratch / "tone24.wav";
    Ffmpeg(tone + stereo + "-c:a pcm_s24le", f.wav24);
    f.flac = scratch / "tone.flac";
    Ffmpeg(tone + stereo + "-c:a flac", f.flac);
    f.ogg = scratch / "tone.ogg";
    Ffmpeg(tone + stereo + "-c:a libvorbis", f.ogg);
    f.mp3 = scratch / "tone.mp3";
    Ffmpeg(tone + stereo + "-c:a libmp3lame", f.mp3);
    f.raw_mp3 = scratch / "frames.mp3";
    Ffmpeg(tone + stereo + "-c:a libmp3lame -write_xing 0 -id3v2_version 0 -write_id3v1 0",
           f.raw_mp3);
    f.raw_ac3 = scratch / "frames.ac3";
    Ffmpeg(tone + stereo + "-c:a ac3 -f ac3", f.raw_ac3);
    PeerOutput("cd " + Quoted(scratch.path()) + " && split -n 2 -d movie.mkv movie.mkv.part");
    f.mkv_parts = {scratch / "movie.mkv.part00", scratch / "movie.mkv.part01"};
    return f;
}

} // namespace

std::string PeerOutput(const std::string& command) {
    FILE* pipe = popen(("LC_ALL=C.UTF-8 " + command).c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run: " + command);
    std::string output;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("peer failed: " + command);
    return output;
}

const MediaFixtures& Fixtures() {
    static const ScratchFolder scratch;
    static const MediaFixtures fixtures = Make(scratch);
    return fixtures;
}

} // namespace pelvor::test
