#!/usr/bin/env bash
# Makes small JPEG files for the JPEG loader's fuzz target (baseline, progressive and grey
# pictures by cjpeg, EXIF blocks of both byte orders with an orientation and a thumbnail by
# exiftool) into the seed corpus folder $1.
set -euo pipefail
corpus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
convert -size 32x24 gradient:red-blue "$work/base.ppm"
convert -size 8x6 gradient:green-blue "$work/thumb.jpg"
cjpeg -quality 80 -outfile "$corpus/baseline.jpg" "$work/base.ppm"
cjpeg -progressive -outfile "$corpus/progressive.jpg" "$work/base.ppm"
cjpeg -grayscale -outfile "$corpus/grey.jpg" "$work/base.ppm"
for order in II MM; do
  cp "$corpus/baseline.jpg" "$corpus/exif-$order.jpg"
  exiftool -q -overwrite_original -n -ExifByteOrder=$order -IFD0:Orientation=6 \
    "-ThumbnailImage<=$work/thumb.jpg" "$corpus/exif-$order.jpg"
done
