#!/usr/bin/env bash
# The MP3 road against ffmpeg: see compare_convert.py.
#
#   bench/mediatool/compare_convert.sh BUILD_DIR [RUNS]
set -euo pipefail
exec python3 "$(dirname "$0")/compare_convert.py" "$@"
