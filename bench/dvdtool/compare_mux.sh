#!/usr/bin/env bash
# VOB muxing against dvdauthor: see compare_mux.py.
#
#   bench/dvdtool/compare_mux.sh BUILD_DIR [RUNS]
set -euo pipefail
exec python3 "$(dirname "$0")/compare_mux.py" "$@"
