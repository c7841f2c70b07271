"""The copy road against ffmpeg: pelvor-mediatool convert with `codec=raw` video and sound of a
10-minute MPEG-2 program stream (25 fps with B pictures, MP2 sound) into MP4, and
`ffmpeg -i FILE -c copy` of the same, each run several times; prints the medians and the
ratio (ours / ffmpeg's).

    python3 bench/mediatool/compare_copy.py BUILD_DIR [RUNS]
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure, ratio, removing, report_ratio  # noqa: E402

PROFILE = "video:codec=raw;audio:codec=raw"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tools", "mediatool", "pelvor-mediatool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as work:
        program = os.path.join(work, "program.mpg")
        subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                        "testsrc2=size=352x288:rate=25:duration=600", "-f", "lavfi", "-i",
                        "sine=r=48000:d=600", "-c:v", "mpeg2video", "-bf", "2", "-g", "12",
                        "-b:v", "1500k", "-c:a", "mp2", "-f", "vob", program], check=True)
        ours_out = os.path.join(work, "ours.mp4")
        peer_out = os.path.join(work, "peer.mp4")
        remove_outputs = removing(ours_out, peer_out)

        # The side files of the input go to the work folder, not the user's.
        os.environ["XDG_DATA_HOME"] = work
        ours = Timed("pelvor-mediatool convert (copy)",
                     [tool, "convert", PROFILE, program, ours_out], before=remove_outputs)
        peer = Timed("ffmpeg -c copy",
                     ["ffmpeg", "-nostdin", "-y", "-v", "error", "-i", program, "-c", "copy",
                      peer_out], before=remove_outputs)
        measure([ours, peer], runs)
        report_ratio("pelvor / ffmpeg (%d cores)" % os.cpu_count(), ratio(ours, peer), 1.2)


if __name__ == "__main__":
    main()
