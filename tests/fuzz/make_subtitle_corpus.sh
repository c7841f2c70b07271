#!/usr/bin/env bash
# Writes seeds for the subtitle-track fuzz target into $1: a codec header with styles and
# dialogue lines (overrides, drawings, a \fn tag, text outside the font), and plain-text
# subtitles, pieces separated by NUL bytes; with the inputs of earlier findings.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
header='[Script Info]
ScriptType: v4.00+
PlayResX: 320
PlayResY: 240

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,DejaVu Serif,20,&H30FFFFFF,&H00FFFFFF,&H00202020,&H80000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,0

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
'
{
  printf '%s\0' "$header"
  printf 'Dialogue: 0,0:00:00.00,0:00:03.00,Default,,0,0,0,,{\\pos(100,100)\\c&H0000FF&}Hello \xd8\xa7\xd9\x84\0'
  printf 'Dialogue: 1,0:00:00.50,0:00:02.00,Default,,0,0,0,,{\\fnDejaVu Sans\\p1}m 0 0 l 20 0 20 20{\\p0} \\Nline\0'
} > "$corpus/ass-events"
printf '\0first line\r\nsecond\n\n\0{\\an8}top \xce\xb1\xce\xb2\0' > "$corpus/srt-events"
printf 'not a header\0Dialogue: 0,0:00:00.00\0' > "$corpus/broken"
cp "$(dirname "$0")"/../data/fuzz-findings/subtitle-track/* "$corpus"/
