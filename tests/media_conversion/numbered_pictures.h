// Picture-numbered clips: every picture carries its number as 16 black and white bars
// across its middle third (most significant bit left), which lossy coding and scaling keep
// readable. Made by ffmpeg once per build tree; read back through FFmpeg in this process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/media_conversion/number_bars.h"

namespace pelvor::test {

// The numbers one after another, each followed by a space: what a failed comparison shows.
std::string ListedNumbers(const std::vector<int>& numbers);

// What a file shows, decoded as a player does (pictures an edit list cuts away are dropped,
// the sound's priming too).
struct ShownPictures {
    bool opened = false;
    std::vector<int> numbers;        // each picture's bar code, in display order
    std::vector<double> times;       // each picture's time, seconds
    std::vector<std::string> hashes; // each picture's pixels, as ffmpeg's framemd5 hashes them
    // Each picture's even lines in every plane (its first field): what deinterlacing keeps.
    std::vector<std::string> field_hashes;
    int pixel_format = -1;          // of the first picture
    bool interlaced = false;        // the first picture is coded as two fields
    double sound_start = 0;         // the first sample heard, seconds; NaN without sound
    double sound_end = 0;           // where the last sample heard ends, seconds
    double sound_packets_start = 0; // the first sound packet decoded, heard or not
    double display_aspect = 0;      // of the first picture
    // The first channel's samples as heard: how long they last in all, the first and the
    // end of the last one above -40 dB (NaN without), and where each quiet run of 5 ms or
    // more between them starts (silence put into sound that has none).
    double sound_seconds = 0;
    double first_heard = 0;
    double last_heard = 0;
    std::vector<double> quiet_runs;
};
// Reads sound-only files too (no pictures then).
ShownPictures ReadShownPictures(const std::filesystem::path& file);

// The first few pictures an output shows at the wrong time, as a player shows them: by their
// times, each within a picture's length of its source time (times taken from the anchors), no
// two at one time. The first picture may be shown from earlier, while the sound plays ahead
// of it in the source. Empty when every picture is in place.
std::string MisplacedPictures(const ShownPictures& source, const ShownPictures& output,
                              std::size_t shown_from, double source_anchor, double output_anchor,
                              double sound_lead);

} // namespace pelvor::test
