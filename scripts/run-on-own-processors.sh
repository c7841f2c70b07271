#!/usr/bin/env bash
# Runs a test command on processors of its own, and with it the tools and peers it starts:
# ffmpeg, ffprobe and our tools size their thread pools by the processors they may use, and
# eight tests each starting decoders of eight threads spend more processor time on the same
# work than with one thread each. A processor is held through a lock file in LOCKS for the
# command's lifetime (the lock goes with the last process holding it); when too few are free,
# the command runs on all of them.
#
#   scripts/run-on-own-processors.sh LOCKS COUNT COMMAND...
set -u
locks=$1 count=$2
shift 2
mkdir -p "$locks"

# The processors this process may use ("0-3,6" -> 0 1 2 3 6).
allowed() {
    local list range
    list=$(sed -n 's/^Cpus_allowed_list:\s*//p' /proc/self/status)
    for range in ${list//,/ }; do
        seq "${range%-*}" "${range#*-}"
    done
}

taken=() held=()
for cpu in $(allowed); do
    ((${#taken[@]} == count)) && break
    exec {fd}>"$locks/$cpu"
    if flock -n "$fd"; then
        taken+=("$cpu") held+=("$fd")
    else
        exec {fd}>&-
    fi
done
if ((${#taken[@]} < count)); then
    for fd in "${held[@]}"; do exec {fd}>&-; done
    exec "$@"
fi
exec taskset -c "$(IFS=,; echo "${taken[*]}")" "$@"
