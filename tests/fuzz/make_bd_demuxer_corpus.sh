#!/usr/bin/env bash
# Makes short BDAV streams ffmpeg writes with the PIDs of the fuzz target's tree (H.264 on
# 0x1011, AC-3 on 0x1012), one of plain 188-byte packets, and a copy of each cut to 60%, into
# the seed corpus folder $1, each behind the byte that has the target write it whole and open
# the playlist; and the BDAV stream behind every other choice of that byte (cut to half,
# empty, missing; the stream file opened in place of the playlist).
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
make() {
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=64x48:rate=24:duration=1 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -c:v libx264 -preset ultrafast \
    -g 12 -c:a ac3 -streamid 0:0x1011 -streamid 1:0x1012 "$@"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make -mpegts_m2ts_mode 1 -f mpegts "$work/bdav.m2ts"
make -mpegts_m2ts_mode 0 -f mpegts "$work/plain.ts"
for file in "$work"/bdav.m2ts "$work"/plain.ts; do
  cp "$file" "$file-cut"
  truncate -s $(($(stat -c %s "$file") * 6 / 10)) "$file-cut"
done
source "$(dirname "$0")/choice_byte.sh"
for file in "$work"/*; do
  behind 0 "$file" "$corpus/$(basename "$file")"
done
for choice in 1 2 3 4 5 6 7; do
  behind $choice "$work/bdav.m2ts" "$corpus/bdav-choice-$choice.m2ts"
done
