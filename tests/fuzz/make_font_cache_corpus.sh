#!/usr/bin/env bash
# Writes a font cache file for the cache reader's fuzz target into $1: one "file" (the root
# folder, which exists everywhere) with two faces of name records and code-point ranges.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
/usr/bin/python3 - "$corpus/two-faces.cache" <<'PY'
import struct, sys, zlib
def text(s):
    units = s.encode('utf-16-le')
    return struct.pack('<i', len(units) // 2) + units
def face(index, flags, family):
    ranges = [(0x20, 0x7e), (0xa0, 0x17f)]
    out = struct.pack('<iiI', 48, index, flags)
    out += struct.pack('<iiIIi', 32, 300, 0x20, 0x17f, len(ranges))
    out += b''.join(struct.pack('<II', a, b) for a, b in ranges)
    names = [(1, 1033, family), (2, 1033, 'Regular'), (1, 1036, family + ' fr')]
    out += struct.pack('<i', len(names))
    out += b''.join(struct.pack('<iii', 16, i, l) + text(v) for i, l, v in names)
    return out
payload = struct.pack('<i', 1) + struct.pack('<i', 64) + text('/') + struct.pack('<i', 2)
payload += face(0, 0, 'Seed Sans') + face(1, 3, 'Seed Sans')
with open(sys.argv[1], 'wb') as f:
    f.write(b'*ZEL FONT CACHE*' + struct.pack('<II', 80, len(payload)) + zlib.compress(payload))
PY
