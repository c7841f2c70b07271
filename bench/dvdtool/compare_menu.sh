#!/usr/bin/env bash
# A disc with a two-page menu against ffmpeg, spumux and dvdauthor: see compare_menu.py.
#
#   bench/dvdtool/compare_menu.sh BUILD_DIR [RUNS]
set -euo pipefail
exec python3 "$(dirname "$0")/compare_menu.py" "$@"
