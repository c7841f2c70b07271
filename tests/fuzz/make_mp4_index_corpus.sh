#!/usr/bin/env bash
# Makes small MP4 and MOV files with ffmpeg into the seed corpus folder $1, one of each layout
# the MP4 index check meets: movie box last and first (fast start), fragmented, an edit list
# (a copy cut mid-GOP), B pictures, two tracks and one, and a MOV; tables claiming more
# entries than their boxes hold.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
video="-f lavfi -i testsrc=size=32x24:rate=10:duration=1"
tone="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1"
h264="-c:v libx264 -preset veryfast -g 10"
make() { ffmpeg -nostdin -y -v error "$@"; }
make $video $tone $h264 -bf 0 -c:a aac "$corpus/two-tracks.mp4"
make $video $tone $h264 -bf 0 -c:a aac -movflags +faststart "$corpus/fast-start.mp4"
make $video $tone $h264 -bf 0 -c:a aac -movflags frag_keyframe+empty_moov "$corpus/fragmented.mp4"
make $video $h264 -bf 2 -x264-params b-adapt=0 "$corpus/b-pictures.mp4"
make -ss 0.45 -i "$corpus/b-pictures.mp4" -c copy "$corpus/edit-list.mp4"
make $video $tone -c:v mpeg4 -c:a pcm_s16le "$corpus/movie.mov"
# Time and sample tables claiming 2^28 entries in a box of a few: one copy of the B-picture
# file for each table's count, and one whose first duration and offset runs hold 2^21 samples.
python3 - "$corpus/b-pictures.mp4" "$corpus" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
containers = {b"moov", b"trak", b"mdia", b"minf", b"stbl"}
def boxes(begin, end):
    at = begin
    while at + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, at)
        if size < 8 or at + size > end:
            return
        yield at, kind
        if kind in containers:
            yield from boxes(at + 8, at + size)
        at += size
found = dict((kind, at) for at, kind in boxes(0, len(data)))
def written(name, fields):
    copy = bytearray(data)
    for kind, offset, value in fields:
        struct.pack_into(">I", copy, found[kind] + offset, value)
    open(f"{sys.argv[2]}/{name}.mp4", "wb").write(copy)
for kind, count_at in ((b"stts", 12), (b"ctts", 12), (b"stss", 12), (b"stsc", 12),
                       (b"stsz", 16), (b"stco", 12)):
    written("count-" + kind.decode(), [(kind, count_at, 1 << 28)])
written("long-runs", [(b"stts", 16, 1 << 21), (b"ctts", 16, 1 << 21)])
PY
