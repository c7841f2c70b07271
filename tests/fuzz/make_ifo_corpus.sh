#!/usr/bin/env bash
# Authors two tiny DVD-Video folders (PAL with menus and two title sets, NTSC plain) with
# ffmpeg and dvdauthor and copies their IFO files into the seed corpus folder $1.
set -euo pipefail
corpus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
for standard in pal ntsc; do
  rate=$([ $standard = pal ] && echo 25 || echo 30000/1001)
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=duration=2:rate=$rate" \
    -f lavfi -i sine=duration=2 -target $standard-dvd -t 2 "$work/$standard.mpg"
  cat > "$work/$standard.xml" <<XML
<dvdauthor dest="$work/$standard">
  <vmgm><menus><video format="$standard"/>
    <pgc entry="title"><vob file="$work/$standard.mpg"/><post>jump title 1;</post></pgc>
  </menus></vmgm>
  <titleset>
    <menus><video format="$standard"/>
      <pgc entry="root"><vob file="$work/$standard.mpg"/><post>jump title 1;</post></pgc>
    </menus>
    <titles><video format="$standard"/>
      <pgc><vob file="$work/$standard.mpg" chapters="0,0:01"/><post>call menu;</post></pgc>
      <pgc><vob file="$work/$standard.mpg"/><post>g1=5; jump title 1;</post></pgc>
    </titles>
  </titleset>
  <titleset><titles><video format="$standard"/>
    <pgc><vob file="$work/$standard.mpg" chapters="0,0:01"/></pgc>
  </titles></titleset>
</dvdauthor>
XML
  dvdauthor -x "$work/$standard.xml" >"$work/$standard.log" 2>&1
  for ifo in "$work/$standard"/VIDEO_TS/*.IFO; do
    cp "$ifo" "$corpus/$standard-$(basename "$ifo")"
  done
done
