#!/usr/bin/env bash
# Decoding against ffmpeg: see compare_decode.py.
#
#   bench/mediatool/compare_decode.sh BUILD_DIR [RUNS]
set -euo pipefail
exec python3 "$(dirname "$0")/compare_decode.py" "$@"
