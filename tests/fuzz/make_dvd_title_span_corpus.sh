#!/usr/bin/env bash
# Authors a tiny PAL DVD-Video title with ffmpeg and dvdauthor and puts its VOB into the seed
# folder $1, whole and with one time field of its first NAV pack damaged (the cell elapsed
# time's hours, the VOBU start time), and with its video's PES times taken out (the flag bytes
# of every video PES header say none), the fields whose damage made conversions run for hours.
set -euo pipefail
corpus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
source "$(dirname "$0")/tiny_dvd_title.sh"
vob=$(tiny_dvd_title "$work")
cp "$vob" "$corpus/title-vob"
damaged() {
  cp "$vob" "$corpus/$1"
  printf "$3" | dd of="$corpus/$1" bs=1 seek=$(($2)) conv=notrunc status=none
}
damaged elapsed-hours 0x45 '\x02'
damaged start-time-high 0x39 '\xff'
python3 - "$vob" "$corpus/untimed-video" <<'PY'
import sys
vob = bytearray(open(sys.argv[1], "rb").read())
for at in range(0, len(vob), 2048):
    # A video PES right after the pack header: its flags' time bits cleared, its header's
    # bytes kept (read as stuffing).
    if vob[at + 14:at + 18] == b"\x00\x00\x01\xe0":
        vob[at + 21] &= 0x3F
open(sys.argv[2], "wb").write(vob)
PY
