#!/usr/bin/env bash
# Makes tiny media files of the containers and codecs the demux source meets (Matroska,
# MP4, MPEG-TS, WAV, FLAC, Ogg Vorbis, MP3, raw AC-3) with ffmpeg, into the seed corpus
# folder $1; and what the input file's timeline meets: reordered (B-frame) video in Matroska
# and MP4, and an MP4 copy cut with an edit list mid-GOP.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
video="-f lavfi -i testsrc=size=32x24:rate=10:duration=0.3"
tone="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3"
make() { ffmpeg -nostdin -y -v error "$@"; }
make $video $tone -c:v libx264 -preset ultrafast -c:a aac "$corpus/movie.mkv"
make $video $tone -c:v libx264 -preset ultrafast -c:a aac "$corpus/movie.mp4"
make $video $tone -c:v mpeg2video -c:a mp2 "$corpus/movie.ts"
make $tone -c:a pcm_s16le "$corpus/tone.wav"
make $tone -c:a flac "$corpus/tone.flac"
make $tone -c:a libvorbis "$corpus/tone.ogg"
make $tone -c:a libmp3lame "$corpus/tone.mp3"
make $tone -c:a ac3 -f ac3 "$corpus/tone.ac3"
# Ten pictures with two B-frames between the others (fixed, so that so few pictures get them).
second="-f lavfi -i testsrc=size=32x24:rate=10:duration=1"
second_tone="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1"
make $second $second_tone -c:v libx264 -preset veryfast -bf 2 -x264-params b-adapt=0 -g 10 \
  -c:a aac "$corpus/reordered.mp4"
make -i "$corpus/reordered.mp4" -c copy "$corpus/reordered.mkv"
make -ss 0.45 -i "$corpus/reordered.mp4" -c copy "$corpus/edit-list-cut.mp4"
