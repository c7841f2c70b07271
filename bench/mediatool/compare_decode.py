"""Decoding against ffmpeg: pelvor-mediatool decode and plain `ffmpeg -i FILE -f null -` (its
default decoder threads, as ours) on a 60 s 1080p H.264 + AAC file and a 10 min FLAC; and,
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


def make(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error"] + list(arguments), check=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "bench", "mediatool", "pelvor-mediatool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as work:
        movie = os.path.join(work, "movie.mp4")
        tone = os.path.join(work, "tone.flac")
        make("-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25:duration=60",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60",
             "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", movie)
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
        for path, peer_options in ((movie, []), (tone, []), (lpcm, single_thread),
                                   (raw, single_thread)):
            name = os.path.basename(path)
            ours = Timed("pelvor-mediatool decode " + name, [tool, "decode", path])
            peer = Timed("ffmpeg " + " ".join(peer_options + [name]),
                         ["ffmpeg", "-nostdin", "-v", "error"] + peer_options +
                         ["-i", path, "-f", "null", "-"])
            measure([ours, peer], runs)
            report_ratio("pelvor / ffmpeg %s (%d cores)" % (name, os.cpu_count()),
                         ratio(ours, peer))


if __name__ == "__main__":
    main()
