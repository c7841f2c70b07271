"""The MP4 index check on hostile files against ffprobe: `pelvor-mediatool probe FILE` and
`ffprobe -show_format -show_streams FILE`, time and peak memory, each several times:
- 50,000 `trak` boxes nested in each other (400 KB);
- one sound chunk past the file holding every sample of a 4 MiB and a 16 MiB movie box
  (`stsc` one entry of N samples, `stsz` N x 100, `stco` one offset 0xFFFFFFF0), and the
  same files with the chunk inside the file: our own read of a healthy twin;
- a cut recording: `ftyp`, `free`, an `mdat` of size 0 and 2 GiB of data, no movie box
  (a sparse file), with the bytes each program read (the kernel's count, rchar);
- 100 MiB of tiny `free` boxes before a small movie box;
- an `mdat` claiming 0xFFFFFFF0 bytes, then a million 16-byte `[16]moov[8]free` units and
  three stray bytes (16 MB): every candidate movie box leads nowhere.
Prints the medians, the peaks and the ratios (ours / ffprobe's).

    python3 bench/mediatool/compare_mp4_check.py BUILD_DIR [RUNS]
"""
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, bytes_read, measure  # noqa: E402


def box(kind, body=b""):
    return struct.pack(">I", 8 + len(body)) + kind + body


def fields(*values):
    """A version 0 full box's body: version and flags, then 32-bit fields."""
    return bytes(4) + b"".join(struct.pack(">I", v) for v in values)


FTYP = box(b"ftyp", b"isom" + struct.pack(">I", 0x200) + b"isomiso2")


def nested_tracks(path, count=50000):
    nested = b"".join(struct.pack(">I", 8 * (count - i)) + b"trak" for i in range(count))
    with open(path, "wb") as out:
        out.write(FTYP + box(b"moov", nested) + box(b"mdat", bytes(8)))


def one_chunk(path, movie_bytes, lost):
    """One 16-bit PCM track whose every sample (100 bytes each) lies in one chunk: past the
    file when `lost`, else in the media data box before the movie box (left sparse)."""
    samples = movie_bytes // 4
    ticks = samples * 1024
    data = 64 if lost else samples * 100
    offset = 0xFFFFFFF0 if lost else len(FTYP) + 8
    sound = bytes(6) + struct.pack(">H", 1) + bytes(8) + struct.pack(">HHHHI", 2, 16, 0, 0,
                                                                      44100 << 16)
    tables = (box(b"stsd", fields(1) + box(b"sowt", sound)) +
              box(b"stts", fields(1, samples, 1024)) + box(b"stsc", fields(1, 1, samples, 1)) +
              box(b"stsz", fields(0, samples) + struct.pack(">I", 100) * samples) +
              box(b"stco", fields(1, offset)))
    media = (box(b"mdhd", fields(0, 0, 44100, ticks & 0xFFFFFFFF)) +
             box(b"hdlr", fields(0) + b"soun" + bytes(13)) +
             box(b"minf", box(b"stbl", tables)))
    track = box(b"trak", box(b"tkhd", fields(0, 0, 1)) + box(b"mdia", media))
    movie = box(b"moov", box(b"mvhd", fields(0, 0, 44100, ticks & 0xFFFFFFFF)) + track)
    with open(path, "wb") as out:
        out.write(FTYP + struct.pack(">I", 8 + data) + b"mdat")
        out.seek(data, os.SEEK_CUR)
        out.write(movie)


def cut_recording(path, size=2 << 30):
    with open(path, "wb") as out:
        out.write(FTYP + box(b"free") + struct.pack(">I", 0) + b"mdat")
        out.truncate(size)


def tiny_boxes(path, size=100 << 20):
    with open(path, "wb") as out:
        out.write(FTYP)
        out.write(box(b"free") * (size // 8))
        out.write(box(b"moov", box(b"mvhd", fields(0, 0, 1000, 0))))


def movie_search(path, units=1000000):
    with open(path, "wb") as out:
        out.write(FTYP + struct.pack(">I", 0xFFFFFFF0) + b"mdat")
        out.write((box(b"moov", box(b"free"))) * units + b"xyz")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tools", "mediatool", "pelvor-mediatool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as work:
        os.environ["XDG_DATA_HOME"] = work  # the side files of the inputs
        files = []

        def add(name, make, *arguments):
            path = os.path.join(work, name)
            make(path, *arguments)
            files.append((name, path))
            return path

        add("nested-trak-50k.mp4", nested_tracks)
        for mib in (4, 16):
            add("lost-chunk-%dmib.mp4" % mib, one_chunk, mib << 20, True)
            add("healthy-chunk-%dmib.mp4" % mib, one_chunk, mib << 20, False)
        cut = add("cut-recording-2gib.mp4", cut_recording)
        add("tiny-boxes-100mib.mp4", tiny_boxes)
        add("moov-search-16mb.mp4", movie_search)

        for name, path in files:
            print(name)
            # Both programs refuse some of these files: their exit status is not timed.
            ours = Timed("pelvor-mediatool probe", "%s probe '%s' >/dev/null 2>&1; true"
                         % (tool, path), shell=True)
            peer = Timed("ffprobe", "ffprobe -v error -show_format -show_streams '%s' "
                         ">/dev/null 2>&1; true" % path, shell=True)
            measure([ours, peer], runs)
            print("  pelvor / ffprobe: time %.2f, peak memory %.2f" %
                  (ours.median / peer.median, ours.peak_mib / peer.peak_mib))
        size = os.path.getsize(cut)
        for who, command in (("pelvor-mediatool probe", [tool, "probe", cut]),
                             ("ffprobe", ["ffprobe", "-v", "error", "-show_format", cut])):
            rchar = bytes_read(command)
            print("%s read the cut recording: %d bytes, %.4f x its %d bytes"
                  % (who, rchar, rchar / size, size))


if __name__ == "__main__":
    main()
