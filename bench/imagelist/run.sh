#!/usr/bin/env bash
# Times `pelvor-imagetool list` beside `isoinfo -l -J` and `xorriso -find` on an image of
# 100,000 entries (1,000 folders of 99 empty files, written by the system's own writer as an
# ISO 9660 + Joliet + UDF bridge), and prints the best of three runs of each and the ratios.
#
#   bench/imagelist/run.sh [BUILD_DIR]     (default build/release; `make build` makes it)
set -euo pipefail
build=${1:-build/release}
tool=$build/bench/imagetool/pelvor-imagetool
[ -x "$tool" ] || { echo "no $tool: build first (make build)" >&2; exit 1; }
for peer in isoinfo xorriso; do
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

# Seconds of the best of three runs; the listing must name every entry.
best_of_three() {
  local best= lines
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    lines=$("$@" 2>/dev/null | wc -l)
    end=$(date +%s.%N)
    best=$(echo "$end - $start" | bc | awk -v b="$best" '{ print (b == "" || $1 < b) ? $1 : b }')
  done
  [ "$lines" -ge 100000 ] || { echo "$1 listed only $lines lines" >&2; exit 1; }
  echo "$best"
}

ours=$(best_of_three "$tool" list "$work/image.iso")
isoinfo_time=$(best_of_three isoinfo -l -J -i "$work/image.iso")
xorriso_time=$(best_of_three xorriso -indev "$work/image.iso" -find /)

printf '%-28s %8.3f s\n' "pelvor-imagetool list" "$ours" \
  "isoinfo -l -J" "$isoinfo_time" "xorriso -find" "$xorriso_time"
printf 'ratio pelvor / isoinfo: %.2f\nratio pelvor / xorriso: %.2f\n' \
  "$(echo "$ours / $isoinfo_time" | bc -l)" "$(echo "$ours / $xorriso_time" | bc -l)"
