// Text and subtitles against their peers: a dense 1080p burn-in (ours: render and lay the
// BGRA picture over each frame; ffmpeg's subtitles filter, the whole run over 50 frames, start
// included); a cold catalogue scan of the system fonts with its cache written, against
// `fc-cache -f`; a warm start from the cache, against `fc-list`. Prints milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "picture/kernels/pixel_kernels.h"
#include "picture/text/ass_track.h"
#include "picture/text/font_catalogue.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace {

// Fifty frames at 0.04 s cover two seconds, the length of ffmpeg's generated source and well
// inside the ten seconds each subtitle lasts.
constexpr int kWidth = 1920, kHeight = 1080, kFrames = 50;

template <typename Run> double Milliseconds(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::string DenseScript() {
    std::string script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
        "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default,DejaVu Sans,48,&H20FFFFFF,&H00FFFFFF,&H00101010,&H80000000,0,0,0,0,100,"
        "100,0,0,1,3,3,7,10,10,10,0\n\n[Events]\nFormat: Layer, Start, End, Style, Name, "
        "MarginL, MarginR, MarginV, Effect, Text\n";
    // Sixteen lines, 64 pixels apart, start at heights 20 to 980. Each one moves throughout its
    // ten seconds, 360 pixels to the right or about 1.4 per frame, so the picture changes from
    // frame to frame and an unchanged one cannot simply be reused.
    for (int line = 0; line < 16; ++line)
        script += "Dialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,,{\\move(40," +
                  std::to_string(20 + 64 * line) + ",400," + std::to_string(30 + 64 * line) +
                  ")}Line " + std::to_string(line) +
                  ": the quick brown fox jumps over the lazy dog, again and again\n";
    return script;
}

void BurnIn(const test::ScratchFolder& folder) {
    const std::string script = DenseScript();
    Tass_lib& lib = GlobalAssLib();
    Tass_track track(lib);
    // Everything before the first event is the header, which the track needs before the events
    // that refer to its styles and format line.
    const std::size_t events = script.find("Dialogue:");
    track.process_extradata(script.substr(0, events));
    // Feeds one event at a time without its line break. The script has to end in a line break:
    // otherwise find() returns npos, `end + 1` wraps to 0 and the loop starts over without end.
    for (std::size_t at = events; at < script.size();) {
        const std::size_t end = script.find('\n', at);
        track.process_data(script.substr(at, end - at));
        at = end + 1;
    }
    Tass_renderer renderer(lib);
    renderer.set_width(kWidth);
    renderer.set_height(kHeight);
    std::vector<std::uint32_t> frame(std::size_t(kWidth) * kHeight, 0xFF808080);
    // Only rendering and blending are timed; parsing the script and setting up the renderer are
    // already done. The ffmpeg figure covers its whole process.
    const double ours = Milliseconds([&] {
        for (int i = 0; i < kFrames; ++i) {
            int changed = 0;
            TPictureRect box;
            const TZelPicture* picture = track.render_zel(i * 0.04, changed, &renderer, box);
            // No picture means nothing to draw at this time, so the frame stays as it is.
            if (!picture) continue;
            // Only the box is blended. Row 0 of the rendered picture belongs at box.Top and its
            // first pixel at box.Left, so the cost follows the area of the text, not that of the
            // frame.
            for (int y = 0; y < box.Height(); ++y)
                PixelKernels().AlphaBlend32(
                    picture->picture()->data[0] + std::int64_t(y) * picture->picture()->linesize[0],
                    &frame[std::size_t(box.Top + y) * kWidth + box.Left], box.Width());
        }
    });
    const std::string file = folder.file("dense.ass");
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before ffmpeg opens it.
    std::ofstream(file) << script;
    const double theirs = Milliseconds([&] {
        test::RunPeer("ffmpeg -v error -f lavfi -i color=c=gray:s=1920x1080:r=25:d=2,format=bgra "
                      "-vf subtitles=" +
                      file + " -frames:v 50 -f null -");
    });
    std::printf("1080p burn-in, %d frames: ours %.1f ms, ffmpeg subtitles %.1f ms (whole run)\n",
                kFrames, ours, theirs);
}

void Catalogue(const test::ScratchFolder& folder) {
    const std::string cache = folder.file("font.cache");
    // Writing the cache is part of the cold time because fc-cache writes its own as well. It also
    // leaves the file that the warm start below reads, so the two cannot be swapped.
    const double cold = Milliseconds([&] {
        TFont_Cache catalogue(cache);
        catalogue.parse_folder("/usr/share/fonts");
        catalogue.write_cache();
    });
    // A separate configuration limits fontconfig to the folder scanned above and keeps its cache
    // in the scratch folder, away from the user's own.
    const std::string config = folder.file("fonts.conf");
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts</dir>"
                          << "<cachedir>" << folder.file("fc-cache")
                          << "</cachedir></fontconfig>\n";
    const double fc_cold =
        Milliseconds([&] { test::RunPeer("FONTCONFIG_FILE=" + config + " fc-cache -f"); });
    const double warm = Milliseconds([&] {
        TFont_Cache catalogue(cache);
        catalogue.read_cache();
    });
    // Relies on the cache that fc-cache has just written under the same configuration; run
    // earlier, fc-list would have to scan the fonts itself.
    const double fc_warm =
        Milliseconds([&] { test::RunPeer("FONTCONFIG_FILE=" + config + " fc-list > /dev/null"); });
    std::printf("cold scan of /usr/share/fonts: ours %.1f ms, fc-cache -f %.1f ms\n", cold,
                fc_cold);
    std::printf("warm start from the cache: ours %.1f ms, fc-list %.1f ms\n", warm, fc_warm);
}

} // namespace
} // namespace pelvor

int main() {
    pelvor::test::ScratchFolder folder;
    pelvor::BurnIn(folder);
    pelvor::Catalogue(folder);
    return 0;
}
