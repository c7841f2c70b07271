/*
 * Builds the shell commands that make film clips, without running them, except that ListedFilmClip
 * has its clip made through MakeMediaOnce and hands back the folder.
 */
#include "tests/dvd/film_clip_commands.h"

#include "tests/common/peer_tools.h"
#include "tests/dvd/ffmpeg_made_media.h"

namespace pelvor::test {

namespace {
const std::string kFilmFfmpeg = "ffmpeg -nostdin -v error -y ";
}

// The commas inside the expression are escaped because a filter graph splits at bare ones. The
// closing blank lets callers append options.
std::string GatedTone(const std::string& seconds) {
    return "-f lavfi -i "
           "\"aevalsrc='if(lt(mod(t\\,1)\\,0.5)\\,0.5*sin(2*PI*440*t)\\,0)':s=48000:d=" +
           seconds + "\" ";
}

std::vector<std::string> FilmCommands(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& size, int seconds) {
    auto at = [&](const std::string& file) { return Quote(folder / (name + file)); };
    const std::string duration = std::to_string(seconds);
    // The order matters: mplex reads the .m2v and .ac3 files the first two commands write.
    // Pull-down spreads 4 pictures over 10 fields, so 23.976 a second plays as 29.97.
    return {kFilmFfmpeg + "-f lavfi -i testsrc=size=" + size +
                ":rate=24000/1001:duration=" + duration +
                " -pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 8 -F 1 -a 3 -n n -p -R 2 "
                "-o " +
                at(".m2v"),
            kFilmFfmpeg + GatedTone(duration) + "-c:a ac3 -ac 2 -b:a 192k " + at(".ac3"),
            "mplex -v 0 -f 8 -o " + at(".mpg") + " " + at(".m2v") + " " + at(".ac3")};
}

const std::filesystem::path& ListedFilmClip() {
    static const fs::path folder = MakeMediaOnce("listed_film_clip", [](const fs::path& f) {
        return FilmCommands(f, "film", "352x480", 32);
    });
    return folder;
}

} // namespace pelvor::test
