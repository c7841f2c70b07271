#!/usr/bin/env bash
# Authors a tiny PAL DVD-Video title with ffmpeg and dvdauthor and cuts runs of its VOB
# sectors (a NAV pack with the packs after it, a mid-VOBU run) into the seed folder $1.
set -euo pipefail
corpus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
source "$(dirname "$0")/tiny_dvd_title.sh"
vob=$(tiny_dvd_title "$work")
dd if="$vob" of="$corpus/nav-and-packs" bs=2048 count=4 status=none
dd if="$vob" of="$corpus/mid-vobu" bs=2048 skip=5 count=3 status=none
dd if="$vob" of="$corpus/cut-nav" bs=1000 count=2 status=none
