#!/usr/bin/env bash
# Seeds of the stream-copy target, into the folder $1, each with a first byte choosing the road
# (0 copy into Matroska, 1 into MP4, 2 the sound re-encoded): a program stream and an AVI
# whose MPEG pictures carry no times of their own (B pictures, MPEG-4 packed behind the
# reference picture), H.264 with B pictures in MP4 and Matroska, a slide show at a picture
# every two seconds, and Ogg Vorbis whose clicks make its encoder switch to short blocks (Ogg
# stamps a page's first packet from the page's end: a short block after a long one lies past
# the sound before it, and the copy holds it back).
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make() { ffmpeg -nostdin -y -v error "$@"; }
pictures="-f lavfi -i testsrc=size=32x24:rate=25:duration=1 -f lavfi -i sine=r=8000:d=1"
make $pictures -c:v mpeg2video -bf 2 -g 12 -c:a mp2 -ar 32000 -f vob "$work/program.vob"
make $pictures -c:v libxvid -bf 2 -g 12 -c:a mp2 -ar 32000 "$work/packed.avi"
make $pictures -c:v libx264 -preset ultrafast -pix_fmt yuv420p -bf 2 -x264-params b-adapt=0 \
  -c:a aac "$work/b-pictures.mp4"
make -i "$work/b-pictures.mp4" -c copy "$work/b-pictures.mkv"
make -f lavfi -i testsrc=size=32x24:rate=1/2:duration=8 -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p -bf 3 "$work/slide-show.mp4"
road=0
for file in "$work"/*; do
  { printf "\\x$(printf %02x $road)"; cat "$file"; } > "$corpus/$(basename "$file")"
  road=$(((road + 1) % 3))
done
# Bursts of noise after silence make the Vorbis encoder switch to short blocks; its sound is
# decoded and re-encoded (road 2), where the held block is placed.
make -f lavfi -i "aevalsrc='if(lt(mod(t\\,0.25)\\,0.01)\\,random(0)*2-1\\,0)':s=44100:d=2" \
  -c:a libvorbis -q:a 3 -page_duration 100000 "$work/short-blocks.ogg"
{ printf '\x02'; cat "$work/short-blocks.ogg"; } > "$corpus/short-blocks.ogg"
