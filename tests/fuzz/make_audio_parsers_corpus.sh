#!/usr/bin/env bash
# Makes seeds for the audio parser fuzz target into the folder $1: short MP2, MP3, AC-3,
# E-AC-3, DTS and free-format MP3 streams, each behind the two bytes the target reads first
# (the parser, then the piece size).
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
tone="-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.2"
seed() {
  local name=$1 prefix=$2
  shift 2
  ffmpeg -nostdin -y -v error $tone "$@" "$corpus/$name.raw"
  { printf '%b' "$prefix"; cat "$corpus/$name.raw"; } > "$corpus/$name"
  rm "$corpus/$name.raw"
}
seed mp2 '\x00\x10' -ac 2 -c:a mp2 -f mp2
seed mp3 '\x00\x03' -ac 2 -c:a libmp3lame -write_xing 0 -id3v2_version 0 -f mp3
seed ac3 '\x01\x40' -ac 6 -c:a ac3 -f ac3
seed eac3 '\x01\x00' -ac 2 -c:a eac3 -f eac3
seed dts '\x02\x80' -ac 6 -c:a dca -strict -2 -f dts
ffmpeg -nostdin -y -v error $tone -ac 2 -c:a pcm_s16le "$corpus/tone.wav"
lame --quiet -t --freeformat -b 320 "$corpus/tone.wav" "$corpus/free.raw"
{ printf '%b' '\x00\x05'; cat "$corpus/free.raw"; } > "$corpus/free_mp3"
rm "$corpus/tone.wav" "$corpus/free.raw"
