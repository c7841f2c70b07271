// FFmpeg's text subtitle decoders hand out each event as
// "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text", without times; a
// subtitle track reads "Dialogue:" lines in its script's event format. This turns the one
// into the other.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// The event as a "Dialogue:" line of the event format (names separated by commas), shown
// from start_ms to end_ms; empty when the event lacks a field.
std::string DialogueLine(std::string_view event, std::string_view event_format, long long start_ms,
                         long long end_ms);

// "H:MM:SS.CC", rounded to the nearest hundredth; negative times count as 0.
std::string AssTimecode(long long ms);

} // namespace pelvor
