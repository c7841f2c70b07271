/*
 * Turns a track's settings and styles into script text for libass, and dialogue lines into event
 * records. HeaderText writes the head with its events format, and ChunkText writes single events
 * to go with it, without their times. ParseDialogue works in the other direction, cutting a line
 * field by field as event_format says. The helpers clean fields, reorder colour bytes and read
 * numbers leniently, so a field without a number counts as 0.
 */
#include "picture/text/ass_script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "picture/text/option_numbers.h"

namespace pelvor {
namespace {

// The order must match the Style line built in HeaderText, since values are assigned by position.
constexpr std::string_view kStyleFormat =
    "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
    "Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding";
// Follows Marked or Layer in the events format. Text stays last because it may hold commas of its
// own.
constexpr std::string_view kChunkFields = "Start, End, Style, Name, MarginL, MarginR, MarginV, "
                                          "Effect, Text";

// Legacy alignment (1-3, 5-7, 9-11) to the numeric keypad (1-9) and back.
int LegacyToKeypad(int legacy) {
    // The low two bits of legacy - 1 give the column, bit 4 means the top row and bit 8 the middle
    // one: 6 becomes 2 + 6 = 8, and 10 becomes 2 + 3 = 5.
    const int column = ((legacy - 1) & 3) + 1;
    if (legacy & 4) return column + 6;
    if (legacy & 8) return column + 3;
    return column;
}

// Commas and line ends would split a field or a line of the script.
std::string FieldText(std::string_view text) {
    std::string field(text);
    std::replace_if(
        field.begin(), field.end(), [](char c) { return c == ',' || c == '\r' || c == '\n'; }, ' ');
    return field;
}

// Reverses the bytes, as script colours run transparency, blue, green, red: 0xFF800040 becomes
// &H400080FF.
std::string Colour(std::uint32_t rgba) {
    const std::uint32_t abgr =
        (rgba & 0xFF) << 24 | (rgba >> 8 & 0xFF) << 16 | (rgba >> 16 & 0xFF) << 8 | rgba >> 24;
    char text[16];
    std::snprintf(text, sizeof text, "&H%08X", static_cast<unsigned>(abgr));
    return text;
}

std::string Integers(std::initializer_list<int> values) {
    std::string text;
    for (int value : values)
        text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Leading decimal digits as an integer, as C's atoi reads them ("Marked=0" gives 0).
long long LeadingInteger(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    for (char c : text) {
        // The size check comes before the multiplication, so a long run of digits stops early and
        // cannot overflow.
        if (c < '0' || c > '9' || value > 1'000'000'000'000LL) break;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// "H:MM:SS.CC" in milliseconds; the fraction counts hundredths.
long long Timecode(std::string_view text) {
    const std::string field(Trim(text));
    int h = 0, m = 0, s = 0, cs = 0;
    // All four numbers must be there, otherwise the time is 0. "0:01:02.50" is 62 seconds and 50
    // hundredths, which gives 62500.
    if (std::sscanf(field.c_str(), "%d:%d:%d.%d", &h, &m, &s, &cs) != 4) return 0;
    return ((h * 60LL + m) * 60 + s) * 1000 + cs * 10LL;
}

std::vector<std::string> FormatTokens(std::string_view format) {
    std::vector<std::string> tokens;
    while (!format.empty()) {
        const auto comma = format.find(',');
        tokens.emplace_back(Trim(format.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        format.remove_prefix(comma + 1);
    }
    return tokens;
}

} // namespace

std::string TAssScript::HeaderText() const {
    const bool ssa = track_type == kTrackTypeSsa;
    std::string text = "[Script Info]\n";
    text += ssa ? "ScriptType: v4.00\n" : "ScriptType: v4.00+\n";
    // A size that is not positive counts as unset, and its line is left out.
    if (PlayResX > 0) text += "PlayResX: " + std::to_string(PlayResX) + "\n";
    if (PlayResY > 0) text += "PlayResY: " + std::to_string(PlayResY) + "\n";
    text += "Timer: " + ShortestFloatText(Timer) + "\n";
    text += "WrapStyle: " + std::to_string(WrapStyle) + "\n";
    text += ScaledBorderAndShadow ? "ScaledBorderAndShadow: yes\n" : "ScaledBorderAndShadow: no\n";
    text += Kerning ? "Kerning: yes\n" : "Kerning: no\n";
    text += ssa ? "\n[V4 Styles]\n" : "\n[V4+ Styles]\n";
    text += "Format: " + std::string(kStyleFormat) + "\n";
    for (const TAssStyleRecord& s : styles) {
        // ScaleX and ScaleY are kept as factors but written in percent, so 1 becomes 100.
        // Alignment keeps legacy numbering for SSA and is converted otherwise, so legacy 6 is
        // written as 8.
        text += "Style: " + FieldText(s.Name) + "," + FieldText(s.FontName) + "," +
                ShortestFloatText(s.FontSize) + "," + Colour(s.PrimaryColour) + "," +
                Colour(s.SecondaryColour) + "," + Colour(s.OutlineColour) + "," +
                Colour(s.BackColour) + "," +
                Integers({s.Bold, s.Italic, s.Underline, s.StrikeOut}) + "," +
                ShortestFloatText(s.ScaleX * 100) + "," + ShortestFloatText(s.ScaleY * 100) + "," +
                ShortestFloatText(s.Spacing) + "," + ShortestFloatText(s.Angle) + "," +
                std::to_string(s.BorderStyle) + "," + ShortestFloatText(s.Outline) + "," +
                ShortestFloatText(s.Shadow) + "," +
                Integers({ssa ? s.Alignment : LegacyToKeypad(s.Alignment), s.MarginL, s.MarginR,
                          s.MarginV, s.Encoding}) +
                "\n";
    }
    // Start and End stand in this format although chunks lack them; ass_process_chunk takes the
    // times as arguments.
    text += "\n[Events]\nFormat: ";
    text += ssa ? "Marked, " : "Layer, ";
    text += std::string(kChunkFields) + "\n";
    return text;
}

// Text goes last and uncleaned, so its commas survive; the other strings pass through FieldText to
// keep the field count right. Read order 3, style Default and text "Hi, you" give
// "3,0,Default,,0,0,0,,Hi, you".
std::string TAssScript::ChunkText(const TAssEventRecord& event, long long read_order) {
    return std::to_string(read_order) + "," + std::to_string(event.Layer) + "," +
           FieldText(event.Style) + "," + FieldText(event.Name) + "," +
           Integers({event.MarginL, event.MarginR, event.MarginV}) + "," + FieldText(event.Effect) +
           "," + event.Text;
}

std::optional<TAssEventRecord> TAssScript::ParseDialogue(std::string_view line) const {
    constexpr std::string_view kDialogue = "Dialogue:";
    if (event_format.empty() || line.substr(0, kDialogue.size()) != kDialogue) return std::nullopt;
    line.remove_prefix(kDialogue.size());
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    const std::vector<std::string> tokens = FormatTokens(event_format);
    // The last field takes the rest of the line, commas included, which only suits Text.
    if (tokens.empty() || tokens.back() != "Text") return std::nullopt;

    TAssEventRecord event;
    // With a format that has no Style field, the event stays in the first style.
    if (!styles.empty()) event.Style = styles.front().Name;
    long long start = 0, end = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::string_view field = line;
        if (i + 1 < tokens.size()) {
            const auto comma = line.find(',');
            // Too few commas for the format: the whole line is refused rather than half filled.
            if (comma == std::string_view::npos) return std::nullopt;
            field = line.substr(0, comma);
            line.remove_prefix(comma + 1);
        }
        // A name that matches no branch is ignored, but its field is already cut off, so later
        // fields stay aligned.
        const std::string& name = tokens[i];
        if (name == "Text") {
            while (!field.empty() && (field.back() == '\r' || field.back() == '\n'))
                field.remove_suffix(1);
            event.Text = std::string(field);
        } else if (name == "Layer" || name == "Marked") {
            event.Layer = static_cast<int>(LeadingInteger(field));
        } else if (name == "Start") {
            start = Timecode(field);
        } else if (name == "End") {
            end = Timecode(field);
        } else if (name == "Style") {
            event.Style = std::string(Trim(field));
        } else if (name == "Name" || name == "Actor") {
            event.Name = std::string(Trim(field));
        } else if (name == "MarginL") {
            event.MarginL = static_cast<int>(LeadingInteger(field));
        } else if (name == "MarginR") {
            event.MarginR = static_cast<int>(LeadingInteger(field));
        } else if (name == "MarginV") {
            event.MarginV = static_cast<int>(LeadingInteger(field));
        } else if (name == "Effect") {
            event.Effect = std::string(Trim(field));
        }
    }
    event.Start = start;
    // Worked out after the loop, because the format decides whether Start or End comes first. 1000
    // to 3500 gives 2500.
    event.Duration = end - start;
    return event;
}

} // namespace pelvor
