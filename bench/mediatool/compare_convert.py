"""The MP3 road against ffmpeg: pelvor-mediatool convert of a 10 min 44.1 kHz stereo FLAC with
the MP3 conversion's profile, and `ffmpeg -i FILE -ar 44100 -ac 2 -c:a libmp3lame -b:a 160k`,
each run several times; prints the medians and the ratio (ours / ffmpeg's).

    python3 bench/mediatool/compare_convert.py BUILD_DIR [RUNS]
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure, ratio, removing, report_ratio  # noqa: E402

PROFILE = "ar=44100,sample_fmt=s16,ac=2,codec=CODEC_ID_MP3,ab=160000,threads=1"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tools", "mediatool", "pelvor-mediatool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as work:
        flac = os.path.join(work, "tone.flac")
        subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=44100:duration=600", "-ac", "2",
                        "-c:a", "flac", flac], check=True)
        ours_out = os.path.join(work, "ours.mp3")
        peer_out = os.path.join(work, "peer.mp3")
        remove_outputs = removing(ours_out, peer_out)

        # The side files of the input go to the work folder, not the user's.
        os.environ["XDG_DATA_HOME"] = work
        ours = Timed("pelvor-mediatool convert", [tool, "convert", PROFILE, flac, ours_out],
                     before=remove_outputs)
        peer = Timed("ffmpeg libmp3lame 160k",
                     ["ffmpeg", "-nostdin", "-y", "-v", "error", "-i", flac, "-ar", "44100", "-ac",
                      "2", "-c:a", "libmp3lame", "-b:a", "160k", peer_out], before=remove_outputs)
        measure([ours, peer], runs)
        report_ratio("pelvor / ffmpeg (%d cores)" % os.cpu_count(), ratio(ours, peer), 1.05)


if __name__ == "__main__":
    main()
