#!/usr/bin/env bash
# Times `pelvor-imagetool list` beside `isoinfo -l -J` and `xorriso -find` on an image of
# 100,000 entries (1,000 folders of 99 empty files, written by the system's own writer as an
# ISO 9660 + Joliet + UDF bridge), then beside `isoinfo -l -J` on a genisoimage image of one
# folder holding 30,000 sub-folders, and prints the best of three runs of each and the ratios.
#
#   bench/imagelist/run.sh [BUILD_DIR]     (default build/release; `make build` makes it)
set -euo pipefail
build=${1:-build/release}
tool=$build/bench/imagetool/pelvor-imagetool
[ -x "$tool" ] || { echo "no $tool: build first (make build)" >&2; exit 1; }
for peer in isoinfo xorriso genisoimage; do
  command -v $peer >/dev/null || { echo "$peer is missing: scripts/setup-packages.sh" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
for folder in $(seq -w 0 999); do
  mkdir "$work/src/d$folder"
  (cd "$work/src/d$folder" && touch f{00..98})
done
"$tool" write "$work/image.iso" "$work/src"

# Seconds of the best of three runs; the listing must have at least $min_lines lines.
min_lines=100000
best_of_three() {
  local best= lines
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    lines=$("$@" 2>/dev/null | wc -l)
    end=$(date +%s.%N)
    best=$(echo "$end - $start" | bc | awk -v b="$best" '{ print (b == "" || $1 < b) ? $1 : b }')
  done
  [ "$lines" -ge "$min_lines" ] || { echo "$1 listed only $lines lines" >&2; exit 1; }
  echo "$best"
}

ours=$(best_of_three "$tool" list "$work/image.iso")
isoinfo_time=$(best_of_three isoinfo -l -J -i "$work/image.iso")
xorriso_time=$(best_of_three xorriso -indev "$work/image.iso" -find /)

printf '%-28s %8.3f s\n' "pelvor-imagetool list" "$ours" \
  "isoinfo -l -J" "$isoinfo_time" "xorriso -find" "$xorriso_time"
printf 'ratio pelvor / isoinfo: %.2f\nratio pelvor / xorriso: %.2f\n' \
  "$(echo "$ours / $isoinfo_time" | bc -l)" "$(echo "$ours / $xorriso_time" | bc -l)"

# One folder of 30,000 sub-folders: the siblings are found by index, not by a scan of those
# already read.
mkdir -p "$work/siblings/top"
(cd "$work/siblings/top" && seq -w 0 29999 | sed 's/^/s/' | xargs mkdir)
genisoimage -quiet -J -o "$work/siblings.iso" "$work/siblings"
min_lines=30000
siblings_ours=$(best_of_three "$tool" list "$work/siblings.iso")
siblings_isoinfo=$(best_of_three isoinfo -l -J -i "$work/siblings.iso")
printf '%-28s %8.3f s\n' "30,000 siblings: pelvor" "$siblings_ours" \
  "30,000 siblings: isoinfo" "$siblings_isoinfo"
printf 'ratio pelvor / isoinfo: %.2f\n' "$(echo "$siblings_ours / $siblings_isoinfo" | bc -l)"
