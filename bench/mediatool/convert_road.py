"""One conversion road of pelvor-mediatool against ffmpeg: a source made by ffmpeg, then
`pelvor-mediatool convert PROFILE` and the peer's ffmpeg command on it, alternated several
times; prints the medians and the ratio (ours / ffmpeg's). Used by compare_convert.py and
compare_copy.py, which name the source, the profile and the peer's options."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure, ratio, removing, report_ratio  # noqa: E402


def compare_road(usage, source_name, source_options, profile, ours_name, peer_name,
                 peer_options, extension, goal):
    if len(sys.argv) < 2:
        sys.exit(usage)
    tool = os.path.join(sys.argv[1], "tools", "mediatool", "pelvor-mediatool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    ffmpeg = ["ffmpeg", "-nostdin", "-y", "-v", "error"]
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, source_name)
        subprocess.run(ffmpeg + source_options + [source], check=True)
        ours_out = os.path.join(work, "ours." + extension)
        peer_out = os.path.join(work, "peer." + extension)
        remove_outputs = removing(ours_out, peer_out)

        # The side files of the input go to the work folder, not the user's.
        os.environ["XDG_DATA_HOME"] = work
        ours = Timed(ours_name, [tool, "convert", profile, source, ours_out],
                     before=remove_outputs)
        peer = Timed(peer_name, ffmpeg + ["-i", source] + peer_options + [peer_out],
                     before=remove_outputs)
        measure([ours, peer], runs)
        report_ratio("pelvor / ffmpeg (%d cores)" % os.cpu_count(), ratio(ours, peer), goal)
