"""Hostile AVI indexes against ffprobe: `pelvor-mediatool packets FILE` and
`ffprobe -v error -show_packets FILE`, time and peak memory, each several times, on a short
MJPEG AVI (five pictures, made by ffmpeg) whose "idx1" was replaced by 1,000,000 entries
naming its first picture chunk (16 MB), and on the healthy file itself. Prints the medians,
the peaks and the ratios (ours / ffprobe's).

    python3 bench/mediatool/compare_avi_index.py BUILD_DIR [RUNS]
"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure  # noqa: E402


def healthy(path):
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                    "testsrc=size=64x48:rate=25", "-frames:v", "5", "-c:v", "mjpeg", path],
                   check=True)


def one_chunk_named(source, path, entries=1000000):
    """`source` with its index replaced by `entries` copies of its first entry."""
    with open(source, "rb") as f:
        data = f.read()
    at = data.rfind(b"idx1")
    size = struct.unpack_from("<I", data, at + 4)[0]
    index = b"idx1" + struct.pack("<I", 16 * entries) + data[at + 8:at + 24] * entries
    out = bytearray(data[:at] + index + data[at + 8 + size:])
    struct.pack_into("<I", out, 4, len(out) - 8)
    with open(path, "wb") as f:
        f.write(out)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tools", "mediatool", "pelvor-mediatool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as work:
        os.environ["XDG_DATA_HOME"] = work  # the side files of the inputs
        source = os.path.join(work, "healthy.avi")
        healthy(source)
        repeated = os.path.join(work, "idx1-1m-one-chunk.avi")
        one_chunk_named(source, repeated)
        for path in (source, repeated):
            print(os.path.basename(path))
            ours = Timed("pelvor-mediatool packets", "%s packets '%s' >/dev/null 2>&1"
                         % (tool, path), shell=True)
            peer = Timed("ffprobe", "ffprobe -v error -show_packets '%s' >/dev/null 2>&1"
                         % path, shell=True)
            measure([ours, peer], runs)
            print("  pelvor / ffprobe: time %.2f, peak memory %.2f" %
                  (ours.median / peer.median, ours.peak_mib / peer.peak_mib))


if __name__ == "__main__":
    main()
