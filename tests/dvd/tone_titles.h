// Short PAL titles in small frames, each sounding a tone of its own, and dvdauthor discs of
// them, so that a conversion tells by its sound which disc title it holds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/format.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {

struct DiscTitle {
    int seconds;
    int tone_hz;
};

// The ffmpeg command making a title's DVD program stream at `clip` (352 x 288 MPEG-2, AC-3).
inline std::string ToneTitleClipCommand(const DiscTitle& title, const std::filesystem::path& clip) {
    return Format("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=duration=%d:rate=25 -f lavfi "
                  "-i sine=f=%d:r=48000:d=%d -target pal-dvd -s 352x288 -b:v 200k -maxrate 400k "
                  "-bufsize 224k -c:a ac3 -b:a 64k ",
                  title.seconds, title.tone_hz, title.seconds) +
           Quote(clip);
}

// The commands making, in `folder`, each title's clip, the dvdauthor disc "disc" holding
// one title set per list of titles, and its genisoimage image "disc.iso".
inline std::vector<std::string>
ToneTitleDiscCommands(const std::filesystem::path& folder,
                      const std::vector<std::vector<DiscTitle>>& title_sets) {
    std::vector<std::string> commands;
    const std::string disc = Quote(folder / "disc");
    for (const std::vector<DiscTitle>& titles : title_sets) {
        std::string title_set = "VIDEO_FORMAT=PAL dvdauthor -o " + disc;
        for (const DiscTitle& title : titles) {
            const std::filesystem::path clip = folder / Format("title%d.mpg", title.tone_hz);
            commands.push_back(ToneTitleClipCommand(title, clip));
            title_set += " -t " + Quote(clip);
        }
        commands.push_back(title_set + " >/dev/null 2>&1");
    }
    commands.push_back("VIDEO_FORMAT=PAL dvdauthor -o " + disc + " -T >/dev/null 2>&1");
    commands.push_back("genisoimage -quiet -dvd-video -o " + Quote(folder / "disc.iso") + " " +
                       disc);
    return commands;
}

// The frequency of a tone, from its zero crossings.
inline double ToneFrequency(const std::vector<float>& samples, int rate) {
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return samples.empty() ? 0 : crossings / 2.0 / (double(samples.size()) / rate);
}

} // namespace pelvor::test
