#!/usr/bin/env bash
# Demuxing against ffmpeg: see compare_demux.py.
#
#   bench/mediatool/compare_demux.sh BUILD_DIR [RUNS]
set -euo pipefail
exec python3 "$(dirname "$0")/compare_demux.py" "$@"
