#!/bin/sh
# Checks that every tracked C++ source (.h, .cpp) matches the root .clang-format.
#   scripts/check-format.sh        lists the files that differ and fails when there are any
#   scripts/check-format.sh --fix  formats them in place
# Runs from any folder; only files known to git are looked at, so build trees never are.
set -eu

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$root"

if ! command -v clang-format >/dev/null 2>&1; then
    echo "check-format: clang-format is missing (scripts/setup-packages.sh installs it)" >&2
    exit 2
fi

case "${1:-}" in
--fix)
    git ls-files -z '*.h' '*.cpp' | xargs -0 -r -n 50 -P 4 clang-format -i
    exit 0
    ;;
"") ;;
*)
    echo "usage: $0 [--fix]" >&2
    exit 2
    ;;
esac

# clang-format answers 0 for a file that differs (a warning) and fails only when it cannot
# work at all (a bad .clang-format, an unreadable file): then nothing is known to be clean.
if ! report=$(git ls-files -z '*.h' '*.cpp' | xargs -0 -r -n 50 -P 4 clang-format --dry-run 2>&1); then
    echo "$report" >&2
    exit 2
fi
differing=$(echo "$report" |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$differing" ]; then
    echo "These files differ from .clang-format (fix: scripts/check-format.sh --fix):" >&2
    echo "$differing" >&2
    exit 1
fi
