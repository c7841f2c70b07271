#!/usr/bin/env bash
# Seeds for fuzz_dvd_source: each title set of the IFO seed discs behind its manager, in the
# target's layout (a 4-byte big-endian manager length, the manager, the title-set IFO's
# length and the IFO, then the title VOB, which those seeds leave empty), and a disc whose
# title lasts long enough for the title analysis to read its cells, with the VOB's first
# sectors.
set -euo pipefail
corpus=$1
ifos=$(mktemp -d)
trap 'rm -rf "$ifos"' EXIT
"$(dirname "$0")/make_ifo_corpus.sh" "$ifos"
mkdir -p "$corpus"

# seed NAME MANAGER TITLESET [VOB]
seed() {
  local out="$corpus/$1"
  python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack(">I", int(sys.argv[1])))' \
    "$(stat -c %s "$2")" >"$out"
  cat "$2" >>"$out"
  python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack(">I", int(sys.argv[1])))' \
    "$(stat -c %s "$3")" >>"$out"
  cat "$3" >>"$out"
  if [ $# -gt 3 ]; then head -c 98304 "$4" >>"$out"; fi
}

for manager in "$ifos"/*-VIDEO_TS.IFO; do
  disc=${manager%-VIDEO_TS.IFO}
  for titleSet in "$disc"-VTS_*_0.IFO; do
    seed "$(basename "$titleSet")" "$manager" "$titleSet"
  done
done

long="$ifos/long"
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=31:rate=25:size=352x288 \
  -f lavfi -i sine=duration=31 -target pal-dvd -s 352x288 -b:v 100k -maxrate 200k \
  -bufsize 224k -c:a ac3 -b:a 64k -t 31 "$long.mpg"
cat >"$long.xml" <<XML
<dvdauthor dest="$long"><vmgm/><titleset><titles><video format="pal"/>
  <pgc><vob file="$long.mpg" chapters="0,0:10"/></pgc>
</titles></titleset></dvdauthor>
XML
VIDEO_FORMAT=PAL dvdauthor -x "$long.xml" >"$long.log" 2>&1
seed long-title "$long/VIDEO_TS/VIDEO_TS.IFO" "$long/VIDEO_TS/VTS_01_0.IFO" \
  "$long/VIDEO_TS/VTS_01_1.VOB"
