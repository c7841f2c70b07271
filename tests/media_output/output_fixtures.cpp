/*
 * Makes the audio and movie files the output tests play, together with ffmpeg's renderings to
 * compare against. The first call to OutputFiles() works out all paths under a versioned folder,
 * has ffmpeg fill that folder under a lock, and keeps the paths for the rest of the process. A
 * failing ffmpeg run throws, which leaves the folder without its marker and reaches the caller.
 * Tests then load whole files through ReadBytes.
 */
#include "tests/media_output/output_fixtures.h"

#include <fstream>
#include <iterator>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {

namespace {

namespace fs = std::filesystem;

// Bump when the made content changes, so stale files are not reused.
constexpr const char* kVersion = "media-output-fixtures-v2";

void Ffmpeg(const std::string& arguments, const fs::path& output) {
    const Result result = RunPeer("ffmpeg -nostdin -y -v error " + arguments + " " + Quote(output));
    if (result.Status != 0) throw std::runtime_error("ffmpeg failed: " + result.Output);
}

// ffmpeg's rendering of `source` with `arguments` into `output`.
void Render(const fs::path& source, const std::string& arguments, const fs::path& output) {
    // The arguments land after the input, so ffmpeg applies them to the output; an option meant
    // for the input has to go through Ffmpeg directly.
    Ffmpeg("-i " + Quote(source) + " " + arguments, output);
}

// Only names the paths and touches no file. A new fixture needs its path here and its command in
// Make.
OutputFixtures Describe(const fs::path& root) {
    OutputFixtures f;
    f.wav48 = root / "tone48.wav";
    f.wav48_s16le = root / "tone48.s16le";
    f.mp3_mono = root / "mono441.mp3";
    f.mp3_mono_s16le = root / "mono441.s16le";
    f.chirp = root / "chirp.wav";
    f.chirp_s16le = root / "chirp.s16le";
    f.chirp_from_two_s16le = root / "chirp_from_two.s16le";
    f.movie = root / "movie.mkv";
    f.movie_s16le = root / "movie.s16le";
    f.ac3 = root / "tone.ac3";
    f.ac3_spdif = root / "tone.ac3.spdif";
    f.ac3_640 = root / "tone640.ac3";
    f.ac3_640_spdif = root / "tone640.ac3.spdif";
    f.dts = root / "tone.dts";
    f.dts_spdif = root / "tone.dts.spdif";
    f.eac3 = root / "tone.eac3";
    return f;
}

// Each source is made before the renderings that read it, so the order of these calls matters.
void Make(const OutputFixtures& f) {
    const std::string tone48 = "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1 ";
    Ffmpeg(tone48 + "-ac 2 -c:a pcm_s16le", f.wav48);
    Render(f.wav48, "-f s16le", f.wav48_s16le);
    Ffmpeg("-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=1 -af volume=0.5 "
           "-ac 1 -c:a libmp3lame",
           f.mp3_mono);
    Render(f.mp3_mono, "-ar 48000 -ac 2 -f s16le", f.mp3_mono_s16le);
    // The bar separates the two channels' formulas. The pitch rises throughout, on the left from
    // 200 Hz to 2000 Hz over the three seconds, so a position in the sound can be told from its
    // samples.
    Ffmpeg("-f lavfi -i "
           "'aevalsrc=sin(2*PI*(200+300*t)*t)|0.5*sin(2*PI*(300+200*t)*t):s=48000:d=3' "
           "-c:a pcm_s16le",
           f.chirp);
    Render(f.chirp, "-f s16le", f.chirp_s16le);
    Ffmpeg("-ss 2 -i " + Quote(f.chirp) + " -f s16le", f.chirp_from_two_s16le); // seeks first
    Ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
           "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
           "-c:v libx264 -preset veryfast -pix_fmt yuv420p -ac 2 -c:a pcm_s16le",
           f.movie);
    Render(f.movie, "-vn -f s16le", f.movie_s16le);
    const std::string tone_long = "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2 ";
    Ffmpeg(tone_long + "-ac 2 -c:a ac3 -b:a 192k -f ac3", f.ac3);
    // Copying the codec wraps the very frames of the source file in bursts, with no second
    // encoding.
    Render(f.ac3, "-c:a copy -f spdif", f.ac3_spdif);
    Ffmpeg(tone_long + "-ac 2 -c:a ac3 -b:a 640k -f ac3", f.ac3_640);
    Render(f.ac3_640, "-c:a copy -f spdif", f.ac3_640_spdif);
    Ffmpeg(tone_long + "-ac 2 -c:a dca -strict -2 -f dts", f.dts);
    Render(f.dts, "-c:a copy -f spdif", f.dts_spdif);
    Ffmpeg(tone_long + "-ac 2 -c:a eac3 -f eac3", f.eac3);
}

} // namespace

const OutputFixtures& OutputFiles() {
    // Initialised once, with other threads waiting; if making the files throws, the next call
    // tries again.
    static const OutputFixtures fixtures = [] {
        const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / kVersion;
        const OutputFixtures described = Describe(root);
        MakeOnceUnderLock(root, [&](const fs::path& folder) {
            // Clears what an interrupted run may have left.
            fs::remove_all(folder);
            fs::create_directories(folder);
            Make(described);
            std::ofstream(folder / "complete") << kVersion << "\n";
        });
        return described;
    }();
    return fixtures;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace pelvor::test
