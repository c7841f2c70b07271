"""VOB stream scan against mpeg2desc: `pelvor-dvdtool scan` (ScanVobuStreams over every
sector, no NAV-pack limit) and `mpeg2desc` walking the same title VOB set of about 500 MB
(9 minutes of ffmpeg -target pal-dvd at 8 Mbit/s, authored by dvdauthor; made once under
the build folder), each run several times; prints the medians and the ratio (ours /
mpeg2desc's).

    python3 bench/dvdtool/compare_scan.py BUILD_DIR [RUNS]
"""
import glob
import os
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure, ratio, report_ratio  # noqa: E402

SECONDS = 550
VIDEO_RATE = "8000k"


def vob_set(build_dir):
    """The title VOBs of the bench disc, authored on first use."""
    root = os.path.join(build_dir, "bench-data", "dvd-scan-%ds" % SECONDS)
    if not os.path.exists(os.path.join(root, "complete")):
        os.makedirs(root, exist_ok=True)
        clip = os.path.join(root, "clip.mpg")
        subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error",
                        "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=%d" % SECONDS,
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=%d"
                        % SECONDS, "-target", "pal-dvd", "-b:v", VIDEO_RATE, "-minrate",
                        VIDEO_RATE, "-maxrate", VIDEO_RATE, "-bufsize", "1835k", clip],
                       check=True)
        env = dict(os.environ, VIDEO_FORMAT="PAL")
        subprocess.run(["dvdauthor", "-o", os.path.join(root, "dvd"), "-t", clip], check=True,
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.remove(clip)
        open(os.path.join(root, "complete"), "w").close()
    return sorted(glob.glob(os.path.join(root, "dvd", "VIDEO_TS", "VTS_01_*.VOB")))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tools", "dvdtool", "pelvor-dvdtool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    vobs = vob_set(sys.argv[1])
    size = sum(os.path.getsize(v) for v in vobs)
    files = " ".join(shlex.quote(v) for v in vobs)
    ours = Timed("pelvor-dvdtool scan (ScanVobuStreams)",
                 "for f in %s; do %s scan \"$f\" 0 1000000000 || exit 1; done"
                 % (files, shlex.quote(tool)), shell=True, lines_at_least=len(vobs))
    peer = Timed("mpeg2desc", "for f in %s; do mpeg2desc <\"$f\" >/dev/null || exit 1; done"
                 % files, shell=True)
    print("VOB stream scan over %d files, %.0f MB:" % (len(vobs), size / 1e6))
    measure([ours, peer], runs)
    report_ratio("pelvor / mpeg2desc", ratio(ours, peer), goal=1.0)


if __name__ == "__main__":
    main()
