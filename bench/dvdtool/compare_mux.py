"""VOB muxing against dvdauthor: `pelvor-dvdtool mux IN OUT` and `dvdauthor -o OUT -t IN`
followed by `dvdauthor -o OUT -T` over the same 10-minute `ffmpeg -target pal-dvd` file
(a grainy picture, so that the video rate is a real disc's; made once under the build
folder), alternated, each several times; prints the medians, the peak memory, the time
ratio (ours / dvdauthor's) and each side's VOB overhead: the bytes its title VOBs (not the
menu VOB VTS_01_0) add to the elementary streams they carry (counted by ffprobe), as a share
of those streams.
A side whose VOBs carry fewer elementary-stream bytes than the input lost data: the bench
fails rather than report a flattering overhead.

    python3 bench/dvdtool/compare_mux.py BUILD_DIR [RUNS]
"""
import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure, ratio, report_ratio  # noqa: E402

SECONDS = 600
# Film grain changes every picture, which keeps the encoder near -target pal-dvd's rate.
GRAIN = "noise=alls=24:allf=t+u"


def grainy_dvd_file(build_dir, name, seconds):
    """A grainy `-target pal-dvd` program stream of `seconds`, encoded on first use under
    BUILD_DIR/bench-data/NAME."""
    root = os.path.join(build_dir, "bench-data", name)
    clip = os.path.join(root, "clip.mpg")
    if not os.path.exists(clip):
        os.makedirs(root, exist_ok=True)
        partial = clip + ".partial"
        subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error",
                        "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=%d" % seconds,
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=%d"
                        % seconds, "-vf", GRAIN, "-ac", "2", "-target", "pal-dvd", "-f", "dvd",
                        partial], check=True)
        os.replace(partial, clip)
    return clip


def fresh_folder(path):
    """A `before` step: the folder emptied (dvdauthor -t adds a title to what it finds)."""
    def empty():
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
    return empty


def stream_bytes(path):
    """The bytes of the video, audio and sub-picture packets a file carries."""
    total = 0
    for kind in ("v", "a", "s"):
        sizes = subprocess.run(["ffprobe", "-v", "error", "-select_streams", kind,
                                "-show_entries", "packet=size", "-of", "csv=p=0", path],
                               check=True, stdout=subprocess.PIPE, text=True).stdout
        total += sum(int(line) for line in sizes.split())
    return total


def overhead(name, vobs, input_stream_bytes):
    """The share (per cent) the VOBs add to the elementary streams they carry."""
    if not vobs:
        sys.exit("%s wrote no title VOB" % name)
    carried = sum(stream_bytes(v) for v in vobs)
    written = sum(os.path.getsize(v) for v in vobs)
    if carried < input_stream_bytes:
        sys.exit("%s: the VOBs carry %d elementary-stream bytes, the input %d"
                 % (name, carried, input_stream_bytes))
    share = 100.0 * (written - carried) / carried
    print("  %-42s %8.3f %%  (%d VOB bytes, %d stream bytes)" % (name, share, written, carried))
    return share


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tools", "dvdtool", "pelvor-dvdtool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    clip = grainy_dvd_file(sys.argv[1], "dvd-mux-%ds" % SECONDS, SECONDS)
    input_stream_bytes = stream_bytes(clip)
    work = tempfile.mkdtemp(prefix="compare_mux.")
    try:
        ours_out = os.path.join(work, "ours")
        peer_out = os.path.join(work, "peer")
        ours = Timed("pelvor-dvdtool mux", [tool, "mux", clip, ours_out],
                     before=fresh_folder(ours_out))
        # dvdauthor's progress lines, sent to standard output, are drained as they come;
        # on standard error, which is read only at the end, they would fill its pipe.
        os.environ["VIDEO_FORMAT"] = "PAL"
        peer = Timed("dvdauthor -t, then -T",
                     "dvdauthor -o {out} -t {clip} 2>&1 && dvdauthor -o {out} -T 2>&1".format(
                         out=shlex.quote(peer_out), clip=shlex.quote(clip)),
                     shell=True, before=fresh_folder(peer_out))
        cores = len(os.sched_getaffinity(0))
        print("VOB muxing of %d s of -target pal-dvd, %.0f MB, on %d cores:"
              % (SECONDS, os.path.getsize(clip) / 1e6, cores))
        measure([ours, peer], runs)
        report_ratio("pelvor / dvdauthor (%d cores)" % cores, ratio(ours, peer), goal=1.0)
        print("VOB overhead over the elementary streams (%d bytes in the input):"
              % input_stream_bytes)
        ours_share = overhead("pelvor-dvdtool mux", sorted(glob.glob(
            os.path.join(ours_out, "VTS_01_[1-9].VOB"))), input_stream_bytes)
        peer_share = overhead("dvdauthor", sorted(glob.glob(
            os.path.join(peer_out, "VIDEO_TS", "VTS_01_[1-9].VOB"))), input_stream_bytes)
        report_ratio("overhead pelvor / dvdauthor", ours_share / peer_share, goal=1.0)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
