#!/usr/bin/env bash
# Makes small pictures of every format the still-picture loader reads (PNG in RGBA, palette,
# grey and 16-bit RGB; BMP; TIFF plain and deflated; GIF; lossless and lossy WebP) with
# ffmpeg into the folder $1, with the inputs of earlier findings. The loader's tests decode
# these same files.
set -euo pipefail
out=$1
mkdir -p "$out"
picture() { # name, pixel format, extra output options...
  local name=$1 format=$2
  shift 2
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=37x23,format=rgba,geq=r='X*7':g='Y*11':b='(X+Y)*3':a='255-X*4'" \
    -frames:v 1 -pix_fmt "$format" "$@" "$out/$name"
}
picture rgba.png rgba
picture palette.png pal8
picture grey.png gray
picture deep.png rgb48be
picture picture.bmp bgr24
picture little.tif rgb24
picture deflate.tif rgba -compression_algo deflate
picture picture.gif pal8
picture lossless.webp bgra -c:v libwebp -lossless 1
picture lossy.webp yuv420p -c:v libwebp -quality 50
cp "$(dirname "$0")"/../data/fuzz-findings/still-picture-loader/* "$out"/
