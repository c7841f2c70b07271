#!/usr/bin/env bash
# Authors a tiny PAL DVD-Video title with ffmpeg and dvdauthor and cuts runs of its VOB
# sectors (a NAV pack with the packs after it, a mid-VOBU run) into the seed folder $1.
set -euo pipefail
corpus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=1:rate=25 -f lavfi -i sine=duration=1 \
  -target pal-dvd -t 1 "$work/clip.mpg"
VIDEO_FORMAT=PAL dvdauthor -o "$work/dvd" -t "$work/clip.mpg" >"$work/dvdauthor.log" 2>&1
vob="$work/dvd/VIDEO_TS/VTS_01_1.VOB"
dd if="$vob" of="$corpus/nav-and-packs" bs=2048 count=4 status=none
dd if="$vob" of="$corpus/mid-vobu" bs=2048 skip=5 count=3 status=none
dd if="$vob" of="$corpus/cut-nav" bs=1000 count=2 status=none
