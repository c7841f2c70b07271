"""Decoding against ffmpeg: pelvor-mediatool decode and plain `ffmpeg -i FILE -f null -` (its
default decoder threads, as ours) on a 5 min 1080p H.264 + AAC file (made once under the
build folder) and a 10 min FLAC; and,
against `ffmpeg -threads 1` (the own decoders use one thread), a 10 min 7.1 24-bit Blu-ray
LPCM m2ts and a 10 s 720p raw video AVI. Each runs several times; prints the medians and each
ratio (ours / ffmpeg's) with the processor count.

    python3 bench/mediatool/compare_decode.py BUILD_DIR [RUNS]
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure, ratio, report_ratio  # noqa: E402


MOVIE_SECONDS = 300


def make(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error"] + list(arguments), check=True)


def movie(build_dir):
    """The 1080p H.264 + AAC movie, encoded on first use (minutes of work) and kept."""
    root = os.path.join(build_dir, "bench-data", "decode-1080p-%ds" % MOVIE_SECONDS)
    path = os.path.join(root, "movie.mp4")
    if not os.path.exists(path):
        os.makedirs(root, exist_ok=True)
        partial = os.path.join(root, "partial.mp4")
        make("-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25:duration=%d" % MOVIE_SECONDS,
             "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=48000:duration=%d" % MOVIE_SECONDS,
             "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", partial)
        os.replace(partial, path)
    return path


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tools", "mediatool", "pelvor-mediatool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    film = movie(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        tone = os.path.join(work, "tone.flac")
        make("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=600",
             "-ac", "2", "-c:a", "flac", tone)
        lpcm = os.path.join(work, "lpcm.m2ts")
        make("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=600",
             "-af", "aformat=channel_layouts=7.1", "-c:a", "pcm_bluray", "-sample_fmt", "s32",
             lpcm)
        raw = os.path.join(work, "raw.avi")
        make("-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=10",
             "-c:v", "rawvideo", "-pix_fmt", "yuv420p", raw)
        # The side files of the inputs go to the work folder, not the user's.
        os.environ["XDG_DATA_HOME"] = work
        single_thread = ["-threads", "1"]
        for path, peer_options, goal in ((film, [], 1.1), (tone, [], None),
                                         (lpcm, single_thread, None),
                                         (raw, single_thread, None)):
            name = os.path.basename(path)
            ours = Timed("pelvor-mediatool decode " + name, [tool, "decode", path])
            peer = Timed("ffmpeg " + " ".join(peer_options + [name]),
                         ["ffmpeg", "-nostdin", "-v", "error"] + peer_options +
                         ["-i", path, "-f", "null", "-"])
            measure([ours, peer], runs)
            report_ratio("pelvor / ffmpeg %s (%d cores)" % (name, os.cpu_count()),
                         ratio(ours, peer), goal)


if __name__ == "__main__":
    main()
