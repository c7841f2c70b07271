"""The MP3 road against ffmpeg: pelvor-mediatool convert of a 10 min 44.1 kHz stereo FLAC with
the MP3 conversion's profile, and `ffmpeg -i FILE -ar 44100 -ac 2 -c:a libmp3lame -b:a 160k`,
each run several times; prints the medians and the ratio (ours / ffmpeg's).

    python3 bench/mediatool/compare_convert.py BUILD_DIR [RUNS]
"""
from convert_road import compare_road

if __name__ == "__main__":
    compare_road(__doc__, "tone.flac",
                 ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=600",
                  "-ac", "2", "-c:a", "flac"],
                 "ar=44100,sample_fmt=s16,ac=2,codec=CODEC_ID_MP3,ab=160000,threads=1",
                 "pelvor-mediatool convert", "ffmpeg libmp3lame 160k",
                 ["-ar", "44100", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "160k"], "mp3", 1.05)
