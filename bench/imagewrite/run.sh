#!/usr/bin/env bash
# Image writing against genisoimage, xorriso and cat: see imagewrite.py for the data sets,
# the settings and what is printed.
#
#   bench/imagewrite/run.sh [path/to/pelvor-imagetool]
set -euo pipefail
exec python3 "$(dirname "$0")/imagewrite.py" "$@"
