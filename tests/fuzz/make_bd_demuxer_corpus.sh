#!/usr/bin/env bash
# Makes short BDAV streams ffmpeg writes with the PIDs of the fuzz target's tree (H.264 on
# 0x1011, AC-3 on 0x1012), one of plain 188-byte packets, and a copy of each cut to 60%, into
# the seed corpus folder $1.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
make() {
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=64x48:rate=24:duration=1 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -c:v libx264 -preset ultrafast \
    -g 12 -c:a ac3 -streamid 0:0x1011 -streamid 1:0x1012 "$@"
}
make -mpegts_m2ts_mode 1 -f mpegts "$corpus/bdav.m2ts"
make -mpegts_m2ts_mode 0 -f mpegts "$corpus/plain.ts"
for file in "$corpus"/bdav.m2ts "$corpus"/plain.ts; do
  cut="$file-cut"
  cp "$file" "$cut"
  truncate -s $(($(stat -c %s "$file") * 6 / 10)) "$cut"
done
