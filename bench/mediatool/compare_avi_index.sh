#!/usr/bin/env bash
# Hostile AVI indexes against ffprobe: see compare_avi_index.py.
#
#   bench/mediatool/compare_avi_index.sh BUILD_DIR [RUNS]
set -euo pipefail
exec python3 "$(dirname "$0")/compare_avi_index.py" "$@"
