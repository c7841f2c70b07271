#!/usr/bin/env bash
# Writes seed sheets for the CUE sheet fuzz target into the folder $1: each track mode, two
# tracks with pregaps and flags, the forms a sheet may take (byte-order mark, CR LF, lower
# case, unquoted names) and sheets the reader refuses.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
seed() { printf '%b' "$2" > "$corpus/$1"; }
seed mode1_raw 'FILE "disc.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n'
seed mode1_cooked 'FILE "disc.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n'
seed mode2_raw 'FILE disc.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n'
seed two_tracks 'REM GENRE data\nFILE "disc.bin" BINARY\n  TRACK 01 MODE1/2352\n    FLAGS DCP\n    INDEX 01 00:00:00\n  TRACK 02 MODE1/2352\n    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n'
seed windows '\xef\xbb\xbffile "..\\images\\disc.bin" binary\r\n  track 01 mode1/2352\r\n    index 01 00:00:00\r\n'
seed wave 'FILE "song.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
seed mixed 'FILE "disc.bin" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 MODE2/2352\nINDEX 01 00:02:00\n'
seed no_index 'FILE "disc.bin" BINARY\nTRACK 01 MODE1/2352\nTITLE "x"\nPERFORMER "y"\nINDEX 01 00:00:00\n'
seed beyond 'FILE "disc.bin" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 99:59:74\n'
