#!/usr/bin/env bash
# Authors a tiny PAL DVD-Video title with ffmpeg and dvdauthor and puts its VOB, and the VOB's
# first VOBUs, into the seed folder $1.
set -euo pipefail
corpus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=1:rate=25 -f lavfi -i sine=duration=1 \
  -target pal-dvd -t 1 "$work/clip.mpg"
VIDEO_FORMAT=PAL dvdauthor -o "$work/dvd" -t "$work/clip.mpg" >"$work/dvdauthor.log" 2>&1
vob="$work/dvd/VIDEO_TS/VTS_01_1.VOB"
cp "$vob" "$corpus/title-vob"
dd if="$vob" of="$corpus/first-vobus" bs=2048 count=40 status=none
