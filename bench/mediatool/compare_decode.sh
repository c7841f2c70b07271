#!/usr/bin/env bash
# Times pelvor-mediatool decode against `ffmpeg -threads 1 -i FILE -f null -` on a 60 s
# H.264 + AAC file and a 10 min FLAC, and prints each ratio (ours / ffmpeg's).
# Usage: bench/mediatool/compare_decode.sh BUILD_DIR
set -euo pipefail
tool=${1:?build folder}/bench/mediatool/pelvor-mediatool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make() { ffmpeg -nostdin -y -v error "$@"; }
make -f lavfi -i testsrc=size=640x360:rate=25:duration=60 \
     -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
     -c:v libx264 -preset veryfast -c:a aac "$work/movie.mp4"
make -f lavfi -i sine=frequency=440:sample_rate=44100:duration=600 -ac 2 -c:a flac "$work/tone.flac"
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
for file in "$work/movie.mp4" "$work/tone.flac"; do
    ours=$(seconds env XDG_DATA_HOME="$work" "$tool" decode "$file")
    peer=$(seconds ffmpeg -nostdin -threads 1 -i "$file" -f null -)
    printf '%-10s ours %.2f s  ffmpeg %.2f s  ratio %.2f\n' "$(basename "$file")" "$ours" "$peer" \
        "$(awk -v a="$ours" -v b="$peer" 'BEGIN { print a / b }')"
done
