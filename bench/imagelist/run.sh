#!/usr/bin/env bash
# Image listing against isoinfo, xorriso and 7z: see imagelist.py for the images, the
# settings and what is printed.
#
#   bench/imagelist/run.sh [BUILD_DIR]     (default build/release; `make build` makes it)
set -euo pipefail
exec python3 "$(dirname "$0")/imagelist.py" "$@"
