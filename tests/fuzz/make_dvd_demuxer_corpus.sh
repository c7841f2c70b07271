#!/usr/bin/env bash
# Authors a tiny PAL DVD-Video title with ffmpeg and dvdauthor and puts its VOB, and the VOB's
# first VOBUs, into the seed folder $1.
set -euo pipefail
corpus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
source "$(dirname "$0")/tiny_dvd_title.sh"
vob=$(tiny_dvd_title "$work")
cp "$vob" "$corpus/title-vob"
dd if="$vob" of="$corpus/first-vobus" bs=2048 count=40 status=none
