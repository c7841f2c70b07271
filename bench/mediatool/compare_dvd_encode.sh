#!/usr/bin/env bash
# DVD encoding against ffmpeg: see compare_dvd_encode.py.
#
#   bench/mediatool/compare_dvd_encode.sh BUILD_DIR [RUNS] [THREADS]
set -euo pipefail
exec python3 "$(dirname "$0")/compare_dvd_encode.py" "$@"
