#!/usr/bin/env bash
# The MP4 index check on hostile files against ffprobe: see compare_mp4_check.py.
#
#   bench/mediatool/compare_mp4_check.sh BUILD_DIR [RUNS]
set -euo pipefail
exec python3 "$(dirname "$0")/compare_mp4_check.py" "$@"
