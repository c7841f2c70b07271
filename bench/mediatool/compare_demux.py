"""Demuxing against ffmpeg: `pelvor-mediatool demux FILE` (every packet read, none decoded)
and `ffmpeg -i FILE -c copy -f null -` side by side, open time included, on a 2 GB OpenDML
AVI (uncompressed video and PCM, "AVIX" parts), a 1.2 GB one of small pictures (12,000 chunks
a part: an open that walks a part's chunks shows there) and a 700 MB DivX-style AVI (MPEG-4 "DX50" at
1 Mbit/s with MP3, 90 minutes of packets), a 10-minute RealMedia file (RealVideo 2.0 and
AC-3), a 10-minute Blu-ray title (H.264 and AC-3; ours reads its playlist, ffmpeg the
clip), and a 30-minute DVD-Video title (MPEG-2 and AC-3 authored by dvdauthor, its VOB cut in
two files), ours through the title's first VOB, ffmpeg through "concat:" of both. Each runs
several times; prints the medians and each ratio (ours / ffmpeg's) with the processor count,
and for each AVI the bytes each program read (the kernel's count, rchar) against the file's
size: a demuxer that reads a file more than once shows there first.

    python3 bench/mediatool/compare_demux.py BUILD_DIR [RUNS]
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, bytes_read, measure, ratio, report_ratio  # noqa: E402


def report_bytes_read(name, path, commands):
    size = os.path.getsize(path)
    for who, command in commands:
        rchar = bytes_read(command)
        print("%s read %s: %d bytes, %.2f x its %d bytes" % (who, name, rchar, rchar / size, size))


def make(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error"] + list(arguments), check=True)


def bluray_title(work, build):
    """A one-clip BDMV tree of ten minutes; answers its playlist and its stream file."""
    ids = ["-streamid", "0:0x1011", "-streamid", "1:0x1100", "-mpegts_m2ts_mode", "1"]
    minute = os.path.join(work, "minute.m2ts")
    make("-f", "lavfi", "-i", "testsrc=size=1280x720:rate=24000/1001:duration=60",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60",
         "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "4M", "-c:a", "ac3", *ids, minute)
    bdmv = os.path.join(work, "disc", "BDMV")
    stream = os.path.join(bdmv, "STREAM", "00001.m2ts")
    os.makedirs(os.path.dirname(stream))
    make("-stream_loop", "9", "-i", minute, "-map", "0", "-c", "copy", *ids, stream)
    probed = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                             "format=start_time,duration", "-of", "csv=p=0", stream],
                            check=True, capture_output=True, text=True).stdout
    start_time, duration = (float(x) for x in probed.strip().split(","))
    start = round(start_time * 90000)
    subprocess.run([os.path.join(build, "tools", "bd-title-writer", "pelvor-bd-title-writer"),
                    bdmv, str(start),
                    str(start + round(duration * 90000)), "0x1011", "0x1100"], check=True)
    return os.path.join(bdmv, "PLAYLIST", "00001.mpls"), stream


def make_dvd_title(work):
    """A 30-minute PAL title: one minute encoded, copied 30 times over, authored, and its
    VTS_01_1.VOB cut at a sector boundary into VTS_01_1.VOB and VTS_01_2.VOB."""
    minute = os.path.join(work, "minute.mpg")
    make("-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=60",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60",
         "-target", "pal-dvd", "-b:v", "3M", minute)
    title = os.path.join(work, "title.mpg")
    make("-stream_loop", "29", "-i", minute, "-c", "copy", "-f", "dvd", title)
    disc = os.path.join(work, "dvd")
    with open(os.path.join(work, "dvdauthor.log"), "w") as log:
        subprocess.run(["dvdauthor", "-o", disc, "-t", title], check=True, stdout=log,
                       stderr=log, env=dict(os.environ, VIDEO_FORMAT="PAL"))
        subprocess.run(["dvdauthor", "-o", disc, "-T"], check=True, stdout=log, stderr=log,
                       env=dict(os.environ, VIDEO_FORMAT="PAL"))
    os.remove(title)
    folder = os.path.join(disc, "VIDEO_TS")
    first = os.path.join(folder, "VTS_01_1.VOB")
    second = os.path.join(folder, "VTS_01_2.VOB")
    cut = os.path.getsize(first) // 2048 // 2 * 2048
    with open(first, "rb") as whole, open(second, "wb") as tail:
        whole.seek(cut)
        while True:
            block = whole.read(1 << 24)
            if not block:
                break
            tail.write(block)
    os.truncate(first, cut)
    return [first, second]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tools", "mediatool", "pelvor-mediatool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as work:
        opendml = os.path.join(work, "opendml.avi")
        make("-f", "lavfi", "-i", "color=c=blue:size=1920x1080:rate=25",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
             "-t", "13.2", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le", opendml)
        small_opendml = os.path.join(work, "opendml_small.avi")
        make("-f", "lavfi", "-i", "color=c=blue:size=256x128:rate=100",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
             "-t", "119", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le",
             small_opendml)
        # One minute encoded, then copied 90 times over: the packets of a feature film.
        minute = os.path.join(work, "minute.avi")
        make("-f", "lavfi", "-i", "testsrc=size=640x352:rate=25:duration=60",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=60",
             "-c:v", "mpeg4", "-vtag", "DX50", "-bf", "2", "-b:v", "1M",
             "-c:a", "libmp3lame", "-b:a", "128k", minute)
        divx = os.path.join(work, "divx.avi")
        make("-stream_loop", "89", "-i", minute, "-c", "copy", divx)
        # RealMedia: one minute of RealVideo 2.0 and AC-3, copied ten times over.
        real_minute = os.path.join(work, "minute.rm")
        make("-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=60", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60", "-c:v", "rv20", "-b:v", "1M", "-c:a", "ac3", real_minute)
        real = os.path.join(work, "real.rm")
        make("-stream_loop", "9", "-i", real_minute, "-c", "copy", real)
        playlist, clip = bluray_title(work, sys.argv[1])
        vobs = make_dvd_title(work)
        for path, peer_input in ((opendml, opendml), (small_opendml, small_opendml),
                                 (divx, divx), (real, real),
                                 (playlist, clip), (vobs[0], "concat:" + "|".join(vobs))):
            name = os.path.basename(path)
            ours = Timed("pelvor-mediatool demux " + name, [tool, "demux", path])
            peer = Timed("ffmpeg -c copy " + name,
                         ["ffmpeg", "-nostdin", "-v", "error", "-i", peer_input,
                          "-map", "0", "-c", "copy", "-f", "null", "-"])
            measure([ours, peer], runs)
            report_ratio("pelvor / ffmpeg %s (%d cores)" % (name, os.cpu_count()),
                         ratio(ours, peer))
            if name.endswith(".avi"):
                report_bytes_read(name, path, [("pelvor-mediatool demux", ours.command),
                                               ("ffmpeg -c copy", peer.command)])


if __name__ == "__main__":
    main()
