"""DVD encoding against ffmpeg: pelvor-mediatool convert of a 60 s 720x576 25 fps movie
(MPEG-4 video, stereo PCM sound) into a VOB with MPEG-2 video at 6 Mbit/s and AC-3 sound at
448 kbit/s, and `ffmpeg -target pal-dvd` of the same file with the same rates and encoder
threads, each run several times; prints the medians, the peak memory and the ratios (ours /
ffmpeg's) with the processor count.
ffmpeg runs three times: with the settings the DVD profile of the system adds to an MPEG-2
list (closed, strict GOPs without scene-change cuts, the buffer's initial occupancy: the
video it writes is then the conversion's bit for bit), the same decoding on one thread, and
as `-target pal-dvd` comes (open GOPs, scene-change detection: other pictures, fewer bits).

    python3 bench/mediatool/compare_dvd_encode.py BUILD_DIR [RUNS] [THREADS]
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure, ratio, removing, report_ratio  # noqa: E402

VIDEO_RATE = 6000000
AUDIO_RATE = 448000
GOP = 15
B_FRAMES = 2
# What the system's MPEG-2 profiles add to a list (encoder_profile.cpp), as ffmpeg options.
PROFILE_ADDITIONS = ["-flags", "+cgop", "-mpv_flags", "+strict_gop", "-strict", "normal",
                     "-sc_threshold", "1000000000", "-rc_init_occupancy", "1468006"]


def profile_text(threads):
    video = ("video:codec=mpeg2video,width=720,height=576,b=%d,maxrate=9000000,minrate=0,"
             "bufsize=1835008,g=%d,bf=%d,threads=%d" % (VIDEO_RATE, GOP, B_FRAMES, threads))
    audio = "audio:codec=ac3,ab=%d,ar=48000,ac=2" % AUDIO_RATE
    return video + ";" + audio


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tools", "mediatool", "pelvor-mediatool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    threads = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    with tempfile.TemporaryDirectory() as work:
        movie = os.path.join(work, "movie.mkv")
        subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error",
                        "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=60",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60",
                        "-ac", "2", "-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le", movie],
                       check=True)
        ours_out = os.path.join(work, "ours.vob")
        peer_out = os.path.join(work, "peer.vob")
        remove_outputs = removing(ours_out, peer_out)

        # The side files of the input go to the work folder, not the user's.
        os.environ["XDG_DATA_HOME"] = work
        ours = Timed("pelvor-mediatool convert DVD",
                     [tool, "convert", profile_text(threads), movie, ours_out],
                     before=remove_outputs)
        encoding = ["-target", "pal-dvd", "-b:v", str(VIDEO_RATE), "-b:a", str(AUDIO_RATE),
                    "-g", str(GOP), "-bf", str(B_FRAMES), "-threads", str(threads), peer_out]
        ffmpeg = ["ffmpeg", "-nostdin", "-y", "-v", "error"]
        peer = Timed("ffmpeg -target pal-dvd, profile's settings",
                     ffmpeg + ["-i", movie] + PROFILE_ADDITIONS + encoding,
                     before=remove_outputs)
        peer_one_decoder = Timed("ffmpeg as above, 1 decoding thread",
                                 ffmpeg + ["-threads", "1", "-i", movie] + PROFILE_ADDITIONS +
                                 encoding, before=remove_outputs)
        peer_as_it_comes = Timed("ffmpeg -target pal-dvd as it comes",
                                 ffmpeg + ["-i", movie] + encoding, before=remove_outputs)
        print("DVD encoding, %d encoder threads:" % threads)
        measure([ours, peer, peer_one_decoder, peer_as_it_comes], runs)
        cores = os.cpu_count()
        report_ratio("pelvor / ffmpeg (%d cores)" % cores, ratio(ours, peer), 1.0)
        report_ratio("pelvor / ffmpeg decoding on 1 thread", ratio(ours, peer_one_decoder))
        report_ratio("pelvor / ffmpeg -target as it comes", ratio(ours, peer_as_it_comes))


if __name__ == "__main__":
    main()
