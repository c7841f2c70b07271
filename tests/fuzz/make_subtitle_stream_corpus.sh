#!/usr/bin/env bash
# Writes seeds for the subtitle-stream fuzz target into $1: the settings bytes, then a DVD
# sub-picture stream (two PNGs muxed by spumux into a short PAL DVD file, the second forced)
# or a PGS stream (a forced object with its palette, then a clearing display set).
set -euo pipefail
corpus=$(realpath -m "$1")
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ff() { ffmpeg -nostdin -y -v error "$@"; }
bytes() { printf "$(echo "$1" | sed 's/ //g; s/\(..\)/\\x\1/g')"; }

ff -f lavfi -i color=c=red:s=32x16 -frames:v 1 sub0.png
ff -f lavfi -i color=c=blue:s=24x10 -frames:v 1 sub1.png
ff -f lavfi -i testsrc=size=720x576:rate=25:duration=2 -f lavfi -i anullsrc=r=48000:cl=stereo \
  -t 2 -target pal-dvd plain.mpg
cat > subs.xml <<'XML'
<subpictures><stream>
<spu start="00:00:00.20" end="00:00:00.80" image="sub0.png" xoffset="100" yoffset="200"/>
<spu start="00:00:01.00" end="00:00:01.50" image="sub1.png" xoffset="40" yoffset="300" force="yes"/>
</stream></subpictures>
XML
spumux -s0 subs.xml < plain.mpg > subtitled.mpg 2>/dev/null
ff -i subtitled.mpg -map 0:s:0 -c copy -f data dvd.sub
# settings (PGS, only forced), target frame (64 + 8n by 48 + 8n), resize factor (n + 1) / 4
for settings in 00 02; do
  { bytes "$settings A0 3C 07"; cat dvd.sub; } > "$corpus/dvd-$settings"
done

pcs_forced='16 0013 02D0 0240 10 0000 80 00 00 01 0000 00 40 0064 00C8'
pds='14 000C 00 00 0010808000 01EB8080FF'
ods='15 0017 0000 00 C0 000010 0004 0002 01010101 0000 01010101 0000'
pcs_clear='16 000B 02D0 0240 10 0001 00 00 00 00'
end='80 0000'
for settings in 01 03; do
  bytes "$settings F0 84 03 $pcs_forced $pds $ods $end $pcs_clear $end" > "$corpus/pgs-$settings"
done
