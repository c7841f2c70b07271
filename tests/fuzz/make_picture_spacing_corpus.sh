#!/usr/bin/env bash
# Seeds of the picture-spacing target, into the folder $1: media files (a first byte of 0)
# whose video is reordered (B-frames in Matroska and MP4, an edit-list cut) or changes its
# rate late (24 pictures a second turning to 30, in MP4 and copied into Matroska); and lists
# of times (a first byte of 1) of such a change, as doubles.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make() { ffmpeg -nostdin -y -v error "$@"; }
h264="-c:v libx264 -preset ultrafast -pix_fmt yuv420p"
make -f lavfi -i testsrc=size=32x24:rate=10:duration=1 $h264 -bf 2 -x264-params b-adapt=0 -g 10 \
  "$work/reordered.mp4"
make -i "$work/reordered.mp4" -c copy "$work/reordered.mkv"
make -ss 0.45 -i "$work/reordered.mp4" -c copy "$work/edit-list-cut.mp4"
make -f lavfi -i testsrc=size=32x24:rate=24:duration=2 -f lavfi -i testsrc=size=32x24:rate=30:duration=1 \
  -filter_complex "[0:v]settb=1/90000,setpts=PTS-STARTPTS[a];[1:v]settb=1/90000,setpts=PTS-STARTPTS[b];[a][b]concat=n=2:v=1:a=0[v]" \
  -map "[v]" -fps_mode vfr $h264 -g 12 -video_track_timescale 90000 "$work/rate-change.mp4"
make -i "$work/rate-change.mp4" -c copy "$work/rate-change.mkv"
for file in "$work"/*; do
  { printf '\0'; cat "$file"; } > "$corpus/file-$(basename "$file")"
done
python3 - "$corpus/times-rate-change" <<'PY'
import struct, sys
times = [i / 24 for i in range(48)] + [2 + i / 30 for i in range(30)]
for i in range(1, len(times) - 1, 3):  # B-frames: times come out of order
    times[i], times[i + 1] = times[i + 1], times[i]
with open(sys.argv[1], "wb") as out:
    out.write(b"\1" + b"".join(struct.pack("<d", t) for t in times))
PY
