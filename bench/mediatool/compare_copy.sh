#!/usr/bin/env bash
# The copy road against ffmpeg: see compare_copy.py.
#
#   bench/mediatool/compare_copy.sh BUILD_DIR [RUNS]
set -euo pipefail
exec python3 "$(dirname "$0")/compare_copy.py" "$@"
