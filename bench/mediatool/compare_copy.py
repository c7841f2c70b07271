"""The copy road against ffmpeg: pelvor-mediatool convert with `codec=raw` video and sound of a
10-minute MPEG-2 program stream (25 fps with B pictures, MP2 sound) into MP4, and
`ffmpeg -i FILE -c copy` of the same, each run several times; prints the medians and the
ratio (ours / ffmpeg's).

    python3 bench/mediatool/compare_copy.py BUILD_DIR [RUNS]
"""
from convert_road import compare_road

if __name__ == "__main__":
    compare_road(__doc__, "program.mpg",
                 ["-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=600", "-f", "lavfi",
                  "-i", "sine=r=48000:d=600", "-c:v", "mpeg2video", "-bf", "2", "-g", "12",
                  "-b:v", "1500k", "-c:a", "mp2", "-f", "vob"],
                 "video:codec=raw;audio:codec=raw", "pelvor-mediatool convert (copy)",
                 "ffmpeg -c copy", ["-c", "copy"], "mp4", 1.2)
