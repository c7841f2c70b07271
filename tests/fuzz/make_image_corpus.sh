#!/usr/bin/env bash
# Writes small seed images into the corpus folder $1: the system's own bridge and UDF 2.50 /
# 2.60 layouts (with the image tool built in $2), genisoimage and xorriso images, and a
# write-once UDF volume of mkudffs.
set -euo pipefail
corpus=$1
tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus" "$work/src/VIDEO_TS" "$work/src/sub/deeper"
printf 'hello' > "$work/src/a.txt"
head -c 5000 /dev/urandom > "$work/src/sub/deeper/b.bin"
head -c 3000 /dev/urandom > "$work/src/VIDEO_TS/VIDEO_TS.IFO"
: > "$work/src/empty"
"$tool" write "$corpus/own-bridge.iso" "$work/src"
"$tool" write --udf 2.50 "$corpus/own-udf250.iso" "$work/src"
"$tool" write --udf 2.60 "$corpus/own-udf260.iso" "$work/src"
genisoimage -quiet -J -udf -o "$corpus/genisoimage.iso" "$work/src"
xorriso -as mkisofs -quiet -J -o "$corpus/xorriso.iso" "$work/src" 2>/dev/null
truncate -s 1M "$corpus/mkudffs-dvdr.img"
mkudffs -b 2048 -m dvdr --udfrev=2.50 "$corpus/mkudffs-dvdr.img" >/dev/null
