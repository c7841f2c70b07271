// Picture-numbered clips: every picture carries its number as 16 black and white bars
// across its middle third (most significant bit left), which lossy coding and scaling keep
// readable. Made by ffmpeg once per build tree; read back through FFmpeg in this process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::test {

// The ffmpeg filter that draws the number of each picture reaching it.
std::string NumberBarsFilter();

// What a file shows, decoded as a player does (pictures an edit list cuts away are dropped,
// the sound's priming too).
struct ShownPictures {
    bool opened = false;
    std::vector<int> numbers;       // each picture's bar code, in display order
    std::vector<double> times;      // each picture's time, seconds
    double sound_start = 0;         // the first sample heard, seconds; NaN without sound
    double sound_end = 0;           // where the last sample heard ends, seconds
    double sound_packets_start = 0; // the first sound packet decoded, heard or not
    double display_aspect = 0;      // of the first picture
};
ShownPictures ReadShownPictures(const std::filesystem::path& file);

} // namespace pelvor::test
