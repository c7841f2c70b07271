#!/usr/bin/env bash
# VOB stream scan against mpeg2desc: see compare_scan.py.
#
#   bench/dvdtool/compare_scan.sh BUILD_DIR [RUNS]
set -euo pipefail
exec python3 "$(dirname "$0")/compare_scan.py" "$@"
