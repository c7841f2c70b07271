#!/usr/bin/env bash
# Makes seeds for the own decoders fuzz target into the folder $1: LPCM packets of 16 and 24
# bits, and raw pictures ffmpeg writes in a few pixel formats, each behind the bytes the
# target reads first.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
# Decoder 0 (LPCM), one packet of 16 bytes: stereo 16-bit 48 kHz, then 5.1 24-bit 96 kHz.
printf '\x00\x00\x10\x00\x0c\x31\x40%s' "$(printf '\x11\x22%.0s' 1 2 3 4 5 6)" \
  > "$corpus/lpcm16"
printf '\x00\x00\x16\x00\x12\x94\xc0%s' "$(printf '\x12\x34\x56%.0s' 1 2 3 4 5 6)" \
  > "$corpus/lpcm24"
# Decoder 1 (raw video), 16x8, the format's number + 1, tag, bits, no extradata; one packet.
seed() {
  local name=$1 format_byte=$2 tag=$3 bits=$4 pix_fmt=$5
  ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=16x8:duration=0.04 -frames:v 1 \
    -pix_fmt "$pix_fmt" -f rawvideo "$corpus/$name.raw"
  local length
  length=$(stat -c %s "$corpus/$name.raw")
  { printf '%b' "\\x01\\x10\\x08\\x$format_byte\\x$tag\\x$bits\\x00"
    printf "\\x$(printf %02x $((length >> 8)))\\x$(printf %02x $((length & 255)))"
    cat "$corpus/$name.raw"; } > "$corpus/$name"
  rm "$corpus/$name.raw"
}
seed yuv420p 01 04 00 yuv420p   # AV_PIX_FMT_YUV420P = 0, tag I420
seed yuyv 02 05 00 yuyv422      # AV_PIX_FMT_YUYV422 = 1, tag YUY2
seed bgr24_dib 00 00 18 bgr24   # no format: tag 0 and 24 bits
seed gray_tagged 00 07 00 gray  # no format: tag Y800
