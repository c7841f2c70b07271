// A subtitle track's own script: script settings, styles and events, kept by the track and
// turned into script text for libass. libass's records are read, never edited: a change of
// styles or formats rebuilds the libass track from this script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

struct TAssStyleRecord {
    std::string Name = "Default";
    std::string FontName = "Tahoma";
    double FontSize = 18;
    std::uint32_t PrimaryColour = 0xFFFFFF00; // R, G, B, transparency from the high byte
    std::uint32_t SecondaryColour = 0xFFFFFF00;
    std::uint32_t OutlineColour = 0;
    std::uint32_t BackColour = 0;
    int Bold = 0;
    int Italic = 0;
    int Underline = 0;
    int StrikeOut = 0;
    double ScaleX = 1;
    double ScaleY = 1;
    double Spacing = 0;
    double Angle = 0;
    int BorderStyle = 1;
    double Outline = 0;
    double Shadow = 0;
    int Alignment = 2; // legacy numbering
    int MarginL = 0;
    int MarginR = 0;
    int MarginV = 0;
    int Encoding = 0;
    int treat_fontname_as_pattern = 0;
};

struct TAssEventRecord {
    long long Start = 0;
    long long Duration = 0;
    int Layer = 0;
    std::string Style;
    std::string Name;
    int MarginL = 0;
    int MarginR = 0;
    int MarginV = 0;
    std::string Effect;
    std::string Text;
};

enum TAssTrackType { kTrackTypeUnknown = 0, kTrackTypeAss = 1, kTrackTypeSsa = 2 };

struct TAssScript {
    TAssTrackType track_type = kTrackTypeUnknown;
    int PlayResX = 0;
    int PlayResY = 0;
    double Timer = 100;
    int WrapStyle = 0;
    int ScaledBorderAndShadow = 0;
    int Kerning = 0;
    int YCbCrMatrix = 0;
    // The fields of dialogue lines ("Layer, Start, End, Style, ..."); empty until a header
    // or a preparation sets it.
    std::string event_format;
    std::vector<TAssStyleRecord> styles;

    // The script's head for libass: settings, styles, and the events format under which
    // events are fed as chunks (ReadOrder, Layer, Style, Name, margins, Effect, Text).
    std::string HeaderText() const;
    // One event as a chunk with its read order.
    static std::string ChunkText(const TAssEventRecord& event, long long read_order);

    // A dialogue line in event_format; none when it is not one or lacks a field libass needs.
    std::optional<TAssEventRecord> ParseDialogue(std::string_view line) const;
};

} // namespace pelvor
