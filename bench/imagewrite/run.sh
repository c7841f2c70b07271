#!/usr/bin/env bash
# Times pelvor-imagetool against genisoimage and xorriso writing the same folder as an
# image, and a plain cat of the same file bytes as the physical limit, then prints the ratios.
#
#   bench/imagewrite/run.sh [path/to/pelvor-imagetool]
#
# Two data sets are made in a scratch folder (IMAGEWRITE_DIR, default a new folder under
# /tmp): many small files, and a few large files. IMAGEWRITE_SMALL_COUNT and
# IMAGEWRITE_LARGE_MIB change their sizes; IMAGEWRITE_RUNS the runs per tool (best is kept).
# xorriso writes no UDF, so it runs as "-as mkisofs -J"; genisoimage runs with "-J -udf".
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../../build/release/bench/imagetool/pelvor-imagetool}
small_count=${IMAGEWRITE_SMALL_COUNT:-20000}
large_mib=${IMAGEWRITE_LARGE_MIB:-256}
runs=${IMAGEWRITE_RUNS:-3}

for program in "$tool" genisoimage xorriso; do
  command -v "$program" > /dev/null || { echo "missing: $program" >&2; exit 1; }
done

scratch=${IMAGEWRITE_DIR:-$(mktemp -d /tmp/pelvor-imagewrite-XXXXXX)}
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT

make_small() {
  local dir=$1
  mkdir -p "$dir"
  python3 - "$dir" "$small_count" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
for i in range(count):
    folder = os.path.join(root, "d%03d" % (i // 500))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%05d.dat" % i), "wb") as f:
        f.write(rng.randbytes(rng.randint(1, 16384)))
PY
}

make_large() {
  local dir=$1
  mkdir -p "$dir"
  for i in 1 2 3 4; do
    head -c $((large_mib * 1048576)) /dev/urandom > "$dir/large$i.bin"
  done
}

# Best wall-clock seconds of $runs runs of the command (output file removed between runs).
best_time() {
  local out=$1; shift
  local best=""
  for _ in $(seq "$runs"); do
    rm -f "$out"
    local start end elapsed
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    elapsed=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$elapsed < $best" | bc -l)" = 1 ]; then best=$elapsed; fi
  done
  rm -f "$out"
  echo "$best"
}

cat_files() { find "$1" -type f -print0 | sort -z | xargs -0 cat > "$2"; }

ratio() { echo "scale=2; $1 / $2" | bc -l; }

report() {
  local name=$1 src=$2
  local out=$scratch/out.iso
  cat_files "$src" "$out"  # warms the page cache for every run below
  local t_cat t_pelvor t_geniso t_xorriso
  t_cat=$(best_time "$out" cat_files "$src" "$out")
  t_pelvor=$(best_time "$out" "$tool" write "$out" "$src")
  t_geniso=$(best_time "$out" genisoimage -quiet -J -udf -o "$out" "$src")
  t_xorriso=$(best_time "$out" xorriso -as mkisofs -quiet -J -o "$out" "$src")
  printf '%s (%s)\n' "$name" "$(du -sh "$src" | cut -f1)"
  printf '  %-28s %8.3f s\n' "cat (physical limit)" "$t_cat" \
    "pelvor-imagetool (ISO+J+UDF)" "$t_pelvor" "genisoimage -J -udf" "$t_geniso" \
    "xorriso -as mkisofs -J" "$t_xorriso"
  printf '  ratios: pelvor/cat %s, pelvor/genisoimage %s, pelvor/xorriso %s, genisoimage/cat %s, xorriso/cat %s\n' \
    "$(ratio "$t_pelvor" "$t_cat")" "$(ratio "$t_pelvor" "$t_geniso")" \
    "$(ratio "$t_pelvor" "$t_xorriso")" "$(ratio "$t_geniso" "$t_cat")" "$(ratio "$t_xorriso" "$t_cat")"
}

make_small "$scratch/small"
make_large "$scratch/large"
report "many small files: $small_count" "$scratch/small"
report "large files: 4 x $large_mib MiB" "$scratch/large"
