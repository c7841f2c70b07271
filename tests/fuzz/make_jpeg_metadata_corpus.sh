#!/usr/bin/env bash
# Makes small JPEG files with metadata (XMP and EXIF ratings of both byte orders, IPTC beside
# other Photoshop resources, an ICC profile in two chunks) with ImageMagick, cjpeg, exiftool
# and exiv2, into the seed corpus folder $1.
set -euo pipefail
corpus=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"
convert -size 32x24 gradient:red-blue "$work/base.ppm"
cjpeg -quality 80 -outfile "$corpus/plain.jpg" "$work/base.ppm"

cp "$corpus/plain.jpg" "$corpus/exiftool.jpg"
python3 -c 'import sys; sys.stdout.buffer.write((70000).to_bytes(4, "big") + bytes(32) + b"acsp" + bytes(69960))' \
  > "$work/big.icc"
exiftool -q -overwrite_original "-ICC_Profile<=$work/big.icc" -XMP-xmp:Rating=3 \
  -XMP-microsoft:RatingPercent=50 -EXIF:Rating=3 -EXIF:RatingPercent=50 -IPTC:Keywords=one \
  -IPTC:Keywords=two -Photoshop:URL=abc "$corpus/exiftool.jpg"

cp "$corpus/plain.jpg" "$corpus/exiv2.jpg"
exiv2 -M"set Exif.Image.Rating 2" -M"set Exif.Image.RatingPercent 25" -M"set Xmp.xmp.Rating 2" \
  -M"set Iptc.Application2.City Paris" "$corpus/exiv2.jpg"
