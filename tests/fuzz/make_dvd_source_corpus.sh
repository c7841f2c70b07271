#!/usr/bin/env bash
# Seeds for fuzz_dvd_source: each title set of the IFO seed discs behind its manager, in the
# target's layout (a byte choosing how each IFO lies beside its backup, a 4-byte big-endian
# manager length, the manager, the title-set IFO's length and the IFO, then the title VOB,
# which those seeds leave empty), and a disc whose title lasts long enough for the title
# analysis to read its cells, with the VOB's first sectors. Those seeds have the IFOs alone;
# the long disc's is also laid out with both IFOs in each other layout, with a damaged
# manager beside a title set with only its backup, and a manager with only its backup
# beside a damaged title set and its whole backup.
set -euo pipefail
corpus=$1
ifos=$(mktemp -d)
trap 'rm -rf "$ifos"' EXIT
"$(dirname "$0")/make_ifo_corpus.sh" "$ifos"
mkdir -p "$corpus"
source "$(dirname "$0")/choice_byte.sh"

# seed NAME LAYOUTS MANAGER TITLESET [VOB]
seed() {
  local out="$corpus/$1"
  choice_byte "$2" >"$out"
  shift
  python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack(">I", int(sys.argv[1])))' \
    "$(stat -c %s "$2")" >>"$out"
  cat "$2" >>"$out"
  python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack(">I", int(sys.argv[1])))' \
    "$(stat -c %s "$3")" >>"$out"
  cat "$3" >>"$out"
  if [ $# -gt 3 ]; then head -c 98304 "$4" >>"$out"; fi
}

for manager in "$ifos"/*-VIDEO_TS.IFO; do
  disc=${manager%-VIDEO_TS.IFO}
  for titleSet in "$disc"-VTS_*_0.IFO; do
    seed "$(basename "$titleSet")" 0 "$manager" "$titleSet"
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
# The layouts byte: the manager's layout plus five times the title set's (ifo_copies.h).
for layouts in 0 6 12 18 24 23 14; do
  seed "long-title-ifo-layouts-$layouts" $layouts "$long/VIDEO_TS/VIDEO_TS.IFO" \
    "$long/VIDEO_TS/VTS_01_0.IFO" "$long/VIDEO_TS/VTS_01_1.VOB"
done
