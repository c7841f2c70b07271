#!/usr/bin/env bash
# Writes packet sequences for fuzz_vob_mux into the seed folder $1: a second of PAL video
# in GOPs of 12 with AC-3, LPCM, DTS, MP2 and sub-picture packets, the same as NTSC film
# with two chapters, and a DTS frame larger than a pack; then the inputs of earlier findings.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
python3 - "$corpus" <<'PY'
import struct, sys, os

def record(stream, key, pts, dts_delta, duration, size, fill):
    return struct.pack('<BBihHH', stream, 1 if key else 0, pts, dts_delta, duration, size) + bytes([fill]) * size

def picture(n, film):
    # sequence header, sequence extension, picture header, picture coding extension
    head = bytes([0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0, 0, 0, 0,
                  0, 0, 1, 0xB5, 0x14, 0x8A, 0, 1, 0, 0,
                  0, 0, 1, 0x00, 0, 0x0F if n % 12 == 0 else 0x17, 0xFF, 0xF8,
                  0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF3, 0xC2, 0x00])
    return head

def sequence(film, chapters, big_dts):
    tick = 3754 if film else 3600
    out = bytes([(1 if film else 0) | (2 if chapters else 0)])
    for n in range(30):
        pts = n * tick + tick
        data = picture(n, film) + bytes(2500)
        out += struct.pack('<BBihHH', 0, 1 if n % 12 == 0 else 0, pts, -tick, tick, len(data)) + data
        out += record(1, True, n * tick, 0, 2880, 768, 0x0B)
        out += record(2, True, n * tick, 0, 1500, 1000, 0x22)
        out += record(3, True, n * tick, 0, 960, 2048 if big_dts else 1006, 0x7F)
        out += record(4, True, n * tick, 0, 2160, 576, 0xFF)
        if n % 10 == 0:
            out += record(5, True, n * tick, 0, 45000, 300, 0x33)
    return out

folder = sys.argv[1]
for name, args in {'pal': (False, False, False), 'film-chapters': (True, True, False),
                   'big-dts': (False, False, True)}.items():
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(sequence(*args))
PY
cp "$(dirname "$0")"/../data/fuzz-findings/vob-mux/* "$corpus"/
