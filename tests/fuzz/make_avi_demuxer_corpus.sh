#!/usr/bin/env bash
# Makes tiny AVI files ffmpeg writes (MPEG-4 with B-frames and MP3, MS-MPEG-4 and AC-3, MJPEG
# and PCM, uncompressed video and 8-bit PCM, DV, MPEG-4 and Vorbis with a hole in the sound), a
# copy of each cut to 60% and one whose index names chunks again, with the inputs of earlier
# findings, into the seed corpus folder $1.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
video="-f lavfi -i testsrc=size=32x24:rate=10:duration=0.5"
tone="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5"
make() { ffmpeg -nostdin -y -v error "$@"; }
make $video $tone -c:v mpeg4 -vtag DX50 -bf 2 -c:a libmp3lame "$corpus/dx50.avi"
make $video $tone -c:v mpeg4 -vtag DX50 -flags +global_header -c:a libmp3lame "$corpus/vop.avi"
make $video $tone -c:v msmpeg4 -vtag DIV3 -c:a ac3 -ar 48000 "$corpus/div3.avi"
make $video $tone -c:v mjpeg -c:a pcm_s16le "$corpus/mjpeg.avi"
make $video $tone -c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 "$corpus/raw.avi"
make $video $tone -af "aselect='not(between(t,0.2,0.3))'" -c:v mpeg4 -c:a libvorbis \
  "$corpus/vorbis.avi"
make -f lavfi -i testsrc=size=720x576:rate=25:duration=0.08 -c:v dvvideo -pix_fmt yuv420p \
  -f avi "$corpus/dv.avi"
for file in "$corpus"/*.avi; do
  cut="${file%.avi}-cut.avi"
  cp "$file" "$cut"
  truncate -s $(($(stat -c %s "$file") * 6 / 10)) "$cut"
done
cp "$(dirname "$0")"/../data/fuzz-findings/avi-demuxer/*.avi "$corpus"/
# An index naming one chunk over and over: the uncompressed file's first picture and first
# sound chunk each named again a thousand times after its own entries.
python3 - "$corpus/raw.avi" "$corpus/raw-index-repeats.avi" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = 12
while at + 8 <= len(data) and data[at:at + 4] != b"idx1":
    at += 8 + (struct.unpack_from("<I", data, at + 4)[0] + 1) // 2 * 2
size = struct.unpack_from("<I", data, at + 4)[0]
entries = [bytes(data[i:i + 16]) for i in range(at + 8, at + 8 + size, 16)]
firsts = [next(e for e in entries if e[0:2] == stream) for stream in (b"00", b"01")]
repeats = b"".join(firsts) * 1000
data[at + 8 + size:at + 8 + size] = repeats
struct.pack_into("<I", data, at + 4, size + len(repeats))
struct.pack_into("<I", data, 4, len(data) - 8)
open(sys.argv[2], "wb").write(data)
PY
