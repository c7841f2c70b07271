#!/usr/bin/env bash
# Makes seeds for the S/PDIF output fuzz target into the folder $1: short AC-3, E-AC-3 and
# DTS streams from ffmpeg, each behind the two bytes the target reads first (the format,
# then the piece size).
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
tone="-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.2 -ac 2"
seed() {
  local name=$1 prefix=$2
  shift 2
  ffmpeg -nostdin -y -v error $tone "$@" "$corpus/$name.raw"
  { printf '%b' "$prefix"; cat "$corpus/$name.raw"; } > "$corpus/$name"
  rm "$corpus/$name.raw"
}
seed ac3 '\x00\x10' -c:a ac3 -f ac3
seed ac3_640 '\x00\xff' -c:a ac3 -b:a 640k -f ac3
seed eac3 '\x00\x03' -c:a eac3 -f eac3
seed dts '\x01\x40' -c:a dca -strict -2 -f dts
