#!/usr/bin/env bash
# Makes tiny media files of the containers and codecs the demux source meets (Matroska,
# MP4, MPEG-TS, WAV, FLAC, Ogg Vorbis, MP3, raw AC-3) with ffmpeg, into the seed corpus
# folder $1; and what the input file's timeline meets: reordered (B-frame) video in Matroska
# and MP4, and an MP4 copy cut with an edit list mid-GOP.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
video="-f lavfi -i testsrc=size=32x24:rate=10:duration=0.3"
tone="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.3"
make() { ffmpeg -nostdin -y -v error "$@"; }
make $video $tone -c:v libx264 -preset ultrafast -c:a aac "$corpus/movie.mkv"
make $video $tone -c:v libx264 -preset ultrafast -c:a aac "$corpus/movie.mp4"
make $video $tone -c:v mpeg2video -c:a mp2 "$corpus/movie.ts"
make $tone -c:a pcm_s16le "$corpus/tone.wav"
make $tone -c:a flac "$corpus/tone.flac"
make $tone -c:a libvorbis "$corpus/tone.ogg"
make $tone -c:a libmp3lame "$corpus/tone.mp3"
make $tone -c:a ac3 -f ac3 "$corpus/tone.ac3"
# Ten pictures with two B-frames between the others (fixed, so that so few pictures get them).
second="-f lavfi -i testsrc=size=32x24:rate=10:duration=1"
second_tone="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1"
make $second $second_tone -c:v libx264 -preset veryfast -bf 2 -x264-params b-adapt=0 -g 10 \
  -c:a aac "$corpus/reordered.mp4"
make -i "$corpus/reordered.mp4" -c copy "$corpus/reordered.mkv"
make -ss 0.45 -i "$corpus/reordered.mp4" -c copy "$corpus/edit-list-cut.mp4"
# Matroska cues holding many cue points, naming places inside the file and past it: FFmpeg's
# reader leaves them for its first seek, and nothing read from the start may take them in.
python3 - "$corpus/movie.mkv" "$corpus" <<'PY'
import sys
movie, corpus = sys.argv[1], sys.argv[2]
data = bytearray(open(movie, "rb").read())
segment = data.find(b"\x18\x53\x80\x67") + 4
data[segment:segment + 8] = b"\x01" + b"\xff" * 7  # its size unknown, as written live
cues = data.rfind(b"\x1c\x53\xbb\x6b")
length = 1
while not data[cues + 4] & (0x80 >> (length - 1)):
    length += 1
size = int.from_bytes(data[cues + 4:cues + 4 + length], "big") & ((1 << (7 * length)) - 1)
rest = data[cues + 4 + length + size:]
def point(time, position):
    positions = b"\xf7\x81\x01\xf1\x88" + position.to_bytes(8, "big")
    body = b"\xb3\x84" + time.to_bytes(4, "big") + b"\xb7" + bytes([0x80 | len(positions)]) + positions
    return b"\xbb" + bytes([0x80 | len(body)]) + body
for name, first in (("cues-many.mkv", 0), ("cues-past-the-file.mkv", 1 << 40)):
    body = b"".join(point(i * 40, first + i * 4096 % 65536) for i in range(4096))
    element = b"\x1c\x53\xbb\x6b\x01" + len(body).to_bytes(7, "big") + body
    open(f"{corpus}/{name}", "wb").write(data[:cues] + element + rest)
PY
