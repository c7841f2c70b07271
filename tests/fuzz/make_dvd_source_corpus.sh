#!/usr/bin/env bash
# Seeds for fuzz_dvd_source: each title set of the IFO seed discs behind its manager, in the
# target's layout (a 4-byte big-endian manager length, the manager, the title-set IFO's
# length and the IFO, then the title VOB, which the seeds leave empty).
set -euo pipefail
corpus=$1
ifos=$(mktemp -d)
trap 'rm -rf "$ifos"' EXIT
"$(dirname "$0")/make_ifo_corpus.sh" "$ifos"
mkdir -p "$corpus"
for manager in "$ifos"/*-VIDEO_TS.IFO; do
  disc=${manager%-VIDEO_TS.IFO}
  for titleSet in "$disc"-VTS_*_0.IFO; do
    seed="$corpus/$(basename "$titleSet")"
    python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack(">I", int(sys.argv[1])))' \
      "$(stat -c %s "$manager")" >"$seed"
    cat "$manager" >>"$seed"
    python3 -c 'import struct, sys; sys.stdout.buffer.write(struct.pack(">I", int(sys.argv[1])))' \
      "$(stat -c %s "$titleSet")" >>"$seed"
    cat "$titleSet" >>"$seed"
  done
done
