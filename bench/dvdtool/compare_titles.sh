#!/usr/bin/env bash
# Titles of DVD-Video folders and images against lsdvd: see compare_titles.py.
#
#   bench/dvdtool/compare_titles.sh TOOL [--with-image] [--time RUNS] PATH...
set -euo pipefail
exec python3 "$(dirname "$0")/compare_titles.py" "$@"
