#!/usr/bin/env bash
# Makes small MP4 and MOV files with ffmpeg into the seed corpus folder $1, one of each layout
# the MP4 index check meets: movie box last and first (fast start), fragmented, an edit list
# (a copy cut mid-GOP), B pictures, two tracks and one, and a MOV.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
video="-f lavfi -i testsrc=size=32x24:rate=10:duration=1"
tone="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1"
h264="-c:v libx264 -preset veryfast -g 10"
make() { ffmpeg -nostdin -y -v error "$@"; }
make $video $tone $h264 -bf 0 -c:a aac "$corpus/two-tracks.mp4"
make $video $tone $h264 -bf 0 -c:a aac -movflags +faststart "$corpus/fast-start.mp4"
make $video $tone $h264 -bf 0 -c:a aac -movflags frag_keyframe+empty_moov "$corpus/fragmented.mp4"
make $video $h264 -bf 2 -x264-params b-adapt=0 "$corpus/b-pictures.mp4"
make -ss 0.45 -i "$corpus/b-pictures.mp4" -c copy "$corpus/edit-list.mp4"
make $video $tone -c:v mpeg4 -c:a pcm_s16le "$corpus/movie.mov"
