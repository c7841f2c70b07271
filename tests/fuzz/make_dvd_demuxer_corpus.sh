#!/usr/bin/env bash
# Authors a tiny PAL DVD-Video title with ffmpeg and dvdauthor and puts its VOB, and the VOB's
# first VOBUs, into the seed folder $1 behind the byte that has the target write the IFO
# alone; and the first VOBUs behind each other layout of the IFO and its backup (the IFO and
# backup alike, a damaged IFO beside a whole backup, both damaged, the backup alone).
set -euo pipefail
corpus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
source "$(dirname "$0")/tiny_dvd_title.sh"
vob=$(tiny_dvd_title "$work")
dd if="$vob" of="$work/first-vobus" bs=2048 count=40 status=none
source "$(dirname "$0")/choice_byte.sh"
behind 0 "$vob" "$corpus/title-vob"
behind 0 "$work/first-vobus" "$corpus/first-vobus"
for layout in 1 2 3 4; do
  behind $layout "$work/first-vobus" "$corpus/first-vobus-ifo-layout-$layout"
done
