#!/usr/bin/env bash
# Times pelvor-mediatool convert of a 10 min 44.1 kHz stereo wav with the MP3 conversion's
# profile against `ffmpeg -i FILE -ar 44100 -ac 2 -c:a libmp3lame -b:a 160k`, and prints the
# ratio (ours / ffmpeg's).
# Usage: bench/mediatool/compare_convert.sh BUILD_DIR
set -euo pipefail
tool=${1:?build folder}/bench/mediatool/pelvor-mediatool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -y -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=600 \
    -ac 2 -c:a pcm_s16le "$work/tone.wav"
profile="ar=44100,sample_fmt=s16,ac=2,codec=CODEC_ID_MP3,ab=160000,threads=1"
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
ours=$(seconds env XDG_DATA_HOME="$work" "$tool" convert "$profile" "$work/tone.wav" "$work/ours.mp3")
peer=$(seconds ffmpeg -nostdin -y -i "$work/tone.wav" -ar 44100 -ac 2 -c:a libmp3lame -b:a 160k \
    "$work/peer.mp3")
printf 'tone.wav   ours %.2f s  ffmpeg %.2f s  ratio %.2f\n' "$ours" "$peer" \
    "$(awk -v a="$ours" -v b="$peer" 'BEGIN { print a / b }')"
