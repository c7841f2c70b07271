#!/usr/bin/env bash
# Makes tiny RealMedia files ffmpeg writes (RealVideo 1.0 and RA 14.4, RealVideo 2.0 with AC-3
# and with AAC) and a copy of each cut to 60%, into the seed corpus folder $1.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
video="-f lavfi -i testsrc=size=32x32:rate=10:duration=0.5"
tone="sine=frequency=440:duration=0.5:sample_rate"
make() { ffmpeg -nostdin -y -v error "$@"; }
make $video -f lavfi -i "$tone=8000" -c:v rv10 -c:a real_144 "$corpus/rv10_144.rm"
make $video -f lavfi -i "$tone=48000" -c:v rv20 -c:a ac3 "$corpus/rv20_ac3.rm"
make $video -f lavfi -i "$tone=22050" -c:v rv20 -c:a aac -ac 2 "$corpus/rv20_aac.rm"
for file in "$corpus"/*.rm; do
  cut="${file%.rm}-cut.rm"
  cp "$file" "$cut"
  truncate -s $(($(stat -c %s "$file") * 6 / 10)) "$cut"
done
