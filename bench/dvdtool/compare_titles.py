"""Titles of DVD-Video folders and images: `pelvor-dvdtool titles` against `lsdvd -x -Ox`.

For each PATH (a folder holding VIDEO_TS, a VIDEO_TS folder, or an .iso image) both tools
read the disc and the script compares, title by title (lsdvd's title set and title number
against ours): the length (within one frame), the chapters with their start cells and
lengths, the cells' lengths, the audio streams (format, language, channels, frequency and
stream id) and the sub-picture streams (stream id, language). lsdvd numbers an audio stream
by its logical position; where the disc maps that position to another physical stream, the
script checks that lsdvd's id and ours name the same coding and reports the difference.
Each input is also classified (`pelvor-dvdtool classify`): its main feature must last as
long as lsdvd's longest track, and a disc whose tracks all last under 30 s must give the
result "Error" and exit 1. With --with-image a folder is also packed into an image by
`genisoimage -dvd-video` and compared; with --time RUNS both tools are timed on every input
(`titles` and `classify`, which also reads each cell's first VOBU, against `lsdvd -x`) and
the ratios printed.
Each input is also listed as prototype names (`pelvor-dvdtool list`), each name opened
(`pelvor-dvdtool open`) and probed (`pelvor-mediatool probe`, the tool beside TOOL's
folder): the title handed over must have lsdvd's cell count and length, the probed duration
within a frame of it; with --time `list` is timed against `lsdvd -x` too.
--bench-disc BUILD_DIR adds the bench disc (three title sets of four two-minute titles with
chapters every ten seconds, authored once under BUILD_DIR/bench-data).

    python3 bench/dvdtool/compare_titles.py TOOL [--with-image] [--time RUNS]
                                            [--bench-disc BUILD_DIR] PATH...
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure, ratio, report_ratio  # noqa: E402

FORMATS = {0: "ac3", 2: "mpeg1", 3: "mpeg2", 4: "lpcm", 6: "dts", 7: "sdds"}
FREQUENCIES = {0: 48000, 1: 96000}


BENCH_SECONDS = 120


def bench_disc(build_dir):
    """The bench disc's folder, authored on first use."""
    root = os.path.join(build_dir, "bench-data", "dvd-titles-%ds" % BENCH_SECONDS)
    disc = os.path.join(root, "dvd")
    if os.path.exists(os.path.join(root, "complete")):
        return disc
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    clip = os.path.join(root, "clip.mpg")
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                    "testsrc2=size=720x576:rate=25:duration=%d" % BENCH_SECONDS, "-f", "lavfi",
                    "-i", "sine=duration=%d" % BENCH_SECONDS, "-target", "pal-dvd", "-b:v",
                    "1500k", clip], check=True)
    chapters = ",".join("0:%02d:%02d" % divmod(s, 60) for s in range(0, BENCH_SECONDS, 10))
    title = '<pgc><vob file="%s" chapters="%s"/></pgc>' % (clip, chapters)
    titleset = ('<titleset><titles><video format="pal"/><audio lang="en"/>%s</titles>'
                '</titleset>' % (title * 4))
    xml = os.path.join(root, "disc.xml")
    with open(xml, "w") as out:
        out.write('<dvdauthor dest="%s"><vmgm/>%s</dvdauthor>' % (disc, titleset * 3))
    subprocess.run(["dvdauthor", "-x", xml], check=True, env=dict(os.environ, VIDEO_FORMAT="PAL"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(clip)
    open(os.path.join(root, "complete"), "w").close()
    return disc


def video_ts_folder(path):
    """The VIDEO_TS folder of a disc folder, found in any letter case; None for an image."""
    if os.path.isfile(path):
        return None
    if os.path.basename(os.path.normpath(path)).upper() == "VIDEO_TS":
        return path
    for name in os.listdir(path):
        if name.upper() == "VIDEO_TS":
            return os.path.join(path, name)
    sys.exit("%s holds no VIDEO_TS folder" % path)


def tool_argument(path):
    folder = video_ts_folder(path)
    if folder is None:
        return path
    for name in os.listdir(folder):
        if name.upper() == "VIDEO_TS.IFO":
            return os.path.join(folder, name)
    return os.path.join(folder, "VIDEO_TS.IFO")


def peer_argument(path):
    folder = video_ts_folder(path)
    return path if folder is None else os.path.dirname(os.path.abspath(folder))


def read_ours(tool, path):
    out = subprocess.run([tool, "titles", tool_argument(path)], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    titles = {}
    for line in out.splitlines():
        words = line.split()
        if words[0] == "title":
            fields = dict(zip(words[2::2], words[3::2]))
            titles[int(words[1])] = {k: int(v) for k, v in fields.items()}
            titles[int(words[1])].update(audio=[], subpicture=[], cell=[], chapter=[])
            continue
        if words[0] in ("video", "lost"):
            continue
        title = titles[int(words[1])]
        offset = 3 if words[0] in ("cell", "chapter") else 2
        fields = dict(zip(words[offset::2], words[offset + 1::2]))
        title[words[0]].append(fields)
    return titles


def read_peer(path):
    out = subprocess.run(["lsdvd", "-x", "-Ox", peer_argument(path)], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    # libdvdread's banner may precede the document; lsdvd writes "&" unescaped.
    out = out[out.index("<?xml"):]
    out = re.sub(r"&(?!amp;|lt;|gt;|quot;|apos;)", "&amp;", out)
    return ElementTree.fromstring(out.encode("utf-8")).findall("track")


def peer_language(element):
    """lsdvd's language code, "-" where the disc gives none (lsdvd prints "xx")."""
    code = (element.findtext("langcode") or "").strip()
    return "-" if code in ("", "xx") else code


def seconds(frames, fps):
    return int(frames) / fps


class Comparison:
    def __init__(self, name):
        self.name = name
        self.faults = []
        self.notes = []

    def expect(self, ok, what):
        if not ok:
            self.faults.append(what)

    def close(self, ours, peer, fps, what):
        # One frame, and lsdvd's rounding to milliseconds.
        self.expect(abs(ours - peer) <= 1.0 / fps + 0.0015,
                    "%s: %.3f s against lsdvd's %.3f s" % (what, ours, peer))


def compare_audio(c, label, ours, peer):
    c.expect(len(ours) == len(peer), "%s: %d audio streams, lsdvd %d" % (label, len(ours), len(peer)))
    for position, (a, p) in enumerate(zip(ours, peer)):
        what = "%s audio %d" % (label, position + 1)
        c.expect(FORMATS.get(int(a["coding"])) == p.findtext("format").strip(),
                 "%s: coding %s, lsdvd %s" % (what, a["coding"], p.findtext("format")))
        language = peer_language(p)
        c.expect(a["language"] == language, "%s: language %s, lsdvd %s" % (what, a["language"], language))
        c.expect(int(a["channels"]) == int(p.findtext("channels")),
                 "%s: %s channels, lsdvd %s" % (what, a["channels"], p.findtext("channels")))
        c.expect(FREQUENCIES.get(int(a["rate"])) == int(p.findtext("frequency")),
                 "%s: rate %s, lsdvd %s" % (what, a["rate"], p.findtext("frequency")))
        pid, peer_id = int(a["pid"], 16), int(p.findtext("streamid"), 16)
        physical = int(a["physical"])
        if physical == position:
            c.expect(pid == peer_id, "%s: stream id 0x%x, lsdvd 0x%x" % (what, pid, peer_id))
        else:
            c.expect(pid - physical == peer_id - position,
                     "%s: stream id 0x%x, lsdvd 0x%x" % (what, pid, peer_id))
            c.notes.append("%s: logical stream %d plays physical stream %d: 0x%x (lsdvd 0x%x)"
                           % (what, position, physical, pid, peer_id))


def compare_title(c, label, title, track):
    fps = title["fps"]
    c.close(seconds(title["declared"], fps), float(track.findtext("length")), fps, label + " length")
    cells = title["cell"]
    peer_cells = track.findall("cell")
    c.expect(len(cells) == len(peer_cells), "%s: %d cells, lsdvd %d" % (label, len(cells), len(peer_cells)))
    for cell, peer in zip(cells, peer_cells):
        c.close(seconds(cell["frames"], fps), float(peer.findtext("length")), fps,
                "%s cell %s" % (label, peer.findtext("ix")))
    chapters = title["chapter"]
    peer_chapters = track.findall("chapter")
    c.expect(len(chapters) == len(peer_chapters),
             "%s: %d chapters, lsdvd %d" % (label, len(chapters), len(peer_chapters)))
    starts = [int(ch["cell"]) for ch in chapters] + [len(cells) + 1]
    for k, (chapter, peer) in enumerate(zip(chapters, peer_chapters)):
        what = "%s chapter %d" % (label, k + 1)
        c.expect(int(chapter["cell"]) == int(peer.findtext("startcell")),
                 "%s: cell %s, lsdvd %s" % (what, chapter["cell"], peer.findtext("startcell")))
        frames = sum(int(cells[i - 1]["frames"]) for i in range(starts[k], starts[k + 1])
                     if 0 < i <= len(cells))
        c.close(frames / fps, float(peer.findtext("length")), fps, what + " length")
    compare_audio(c, label, title["audio"], track.findall("audio"))
    pictures = title["subpicture"]
    peer_pictures = track.findall("subp")
    c.expect(len(pictures) == len(peer_pictures),
             "%s: %d sub-picture streams, lsdvd %d" % (label, len(pictures), len(peer_pictures)))
    for k, (picture, peer) in enumerate(zip(pictures, peer_pictures)):
        what = "%s sub-picture %d" % (label, k + 1)
        c.expect(int(picture["pid"], 16) == int(peer.findtext("streamid"), 16),
                 "%s: stream id %s, lsdvd %s" % (what, picture["pid"], peer.findtext("streamid")))
        language = peer_language(peer)
        c.expect(picture["language"] == language,
                 "%s: language %s, lsdvd %s" % (what, picture["language"], language))


def compare(path, titles, tracks):
    c = Comparison(path)
    entries = {(t["set"], t["number"]): t for t in titles.values() if t["entry"]}
    for track in tracks:
        key = (int(track.findtext("vts")), int(track.findtext("ttn")))
        label = "title set %d title %d" % key
        title = entries.get(key)
        c.expect(title is not None, "%s: not among our titles" % label)
        if title is not None:
            compare_title(c, "%s (chain %d)" % (label, title["chain"]), title, track)
    c.expect(len(tracks) == len(entries),
             "%d entry titles, lsdvd %d titles" % (len(entries), len(tracks)))
    return c


SHORTEST_KEPT = 30.0


def check_classify(c, tool, path, tracks):
    """The main feature against lsdvd's longest track."""
    run = subprocess.run([tool, "classify", tool_argument(path)], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    lines = run.stdout.splitlines()
    result = next((l[len("result "):] for l in lines if l.startswith("result ")), None)
    longest = max((float(t.findtext("length")) for t in tracks), default=0.0)
    if longest < SHORTEST_KEPT:
        c.expect(result == "Error", "classify: result %s for tracks under 30 s" % result)
        c.expect(run.returncode == 1, "classify: exit %d for tracks under 30 s" % run.returncode)
        return
    c.expect(run.returncode == 0, "classify failed (%d)" % run.returncode)
    # The main features' section runs up to the bonuses; the longest of its titles (one of
    # them where versions or angles stand under a dummy) is the main feature.
    start = lines.index("main features") + 1 if "main features" in lines else len(lines)
    end = lines.index("bonuses") if "bonuses" in lines[start:] else len(lines)
    lengths = [float(l.split(" seconds ")[1].split()[0]) for l in lines[start:end]
               if " seconds " in l]
    c.expect(bool(lengths), "classify: no main feature (result %s)" % result)
    if lengths:
        c.close(max(lengths), longest, 25, "classify: main feature")


def mediatool_beside(tool):
    return os.path.join(os.path.dirname(os.path.abspath(tool)), "..", "mediatool",
                        "pelvor-mediatool")


def check_prototypes(c, tool, path, titles, tracks):
    """Every prototype of the disc opens as one of lsdvd's tracks and probes as long."""
    listed = subprocess.run([tool, "list", path], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    if max((float(t.findtext("length")) for t in tracks), default=0.0) < SHORTEST_KEPT:
        # No main feature: nothing to list.
        c.expect(listed.returncode == 1 and listed.stdout.strip() == "",
                 "list: prototypes for tracks under 30 s")
        return
    c.expect(listed.returncode == 0 and listed.stdout.strip() != "",
             "list: no prototypes (%d)" % listed.returncode)
    entries = {(t["set"], t["chain"]): t for t in titles.values() if t["entry"]}
    peer = {(int(t.findtext("vts")), int(t.findtext("ttn"))): t for t in tracks}
    for name in listed.stdout.splitlines():
        opened = subprocess.run([tool, "open", name], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        c.expect(opened.returncode == 0, "open %s failed" % name)
        line = next((l for l in opened.stdout.splitlines() if l.startswith("title set ")), "")
        words = line.split()
        if len(words) < 11:
            c.expect(False, "open %s: no title handed over" % name)
            continue
        title_set, chain, angle = int(words[2]), int(words[4]), int(words[6])
        cells, length = int(words[8]), float(words[10])
        title = entries.get((title_set, chain))
        track = peer.get((title_set, title["number"])) if title else None
        if track is None:
            c.expect(False, "open %s: title set %d chain %d is no lsdvd track" % (name, title_set, chain))
            continue
        label = "prototype of title set %d chain %d" % (title_set, chain)
        # One angle of an angle block plays its own cells of the block, lsdvd lists them all.
        peer_cells = len(track.findall("cell"))
        c.expect(cells == peer_cells or (angle != 255 and cells < peer_cells),
                 "%s: %d cells, lsdvd %d" % (label, cells, peer_cells))
        c.close(length, float(track.findtext("length")), title["fps"], label + " length")
        probed = subprocess.run([mediatool_beside(tool), "probe", name], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True).stdout
        duration = next((float(l.split("=")[1]) for l in probed.splitlines()
                         if l.startswith("duration=")), -1.0)
        c.close(duration, length, title["fps"], label + " probed duration")


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    tool = args.pop(0)
    with_image = "--with-image" in args
    runs = 0
    if "--time" in args:
        at = args.index("--time")
        runs = int(args[at + 1])
        del args[at:at + 2]
    if "--bench-disc" in args:
        at = args.index("--bench-disc")
        args[at:at + 2] = [bench_disc(args[at + 1])]
    paths = [a for a in args if a != "--with-image"]
    work = tempfile.mkdtemp(prefix="compare_titles.")
    try:
        inputs = []
        for n, path in enumerate(paths):
            inputs.append(path)
            if with_image and video_ts_folder(path) is not None:
                image = os.path.join(work, "disc%d.iso" % n)
                subprocess.run(["genisoimage", "-quiet", "-dvd-video", "-o", image,
                                peer_argument(path)], check=True)
                inputs.append(image)
        failed = False
        for path in inputs:
            # Each tool reads the input once; every check works on these readings.
            titles = read_ours(tool, path)
            tracks = read_peer(path)
            c = compare(path, titles, tracks)
            check_classify(c, tool, path, tracks)
            check_prototypes(c, tool, path, titles, tracks)
            for note in c.notes:
                print("note: %s: %s" % (path, note))
            for fault in c.faults:
                print("DIFFERS: %s: %s" % (path, fault))
            failed = failed or bool(c.faults)
            if not c.faults:
                print("agree: %s" % path)
            if runs:
                # Standard error holds trace lines (ours) and a banner (libdvdread's).
                ours = Timed("pelvor-dvdtool titles", "%s titles %s 2>/dev/null" % (
                    shlex.quote(tool), shlex.quote(tool_argument(path))), shell=True)
                classify = Timed("pelvor-dvdtool classify", "%s classify %s >/dev/null 2>&1" % (
                    shlex.quote(tool), shlex.quote(tool_argument(path))), shell=True)
                peer = Timed("lsdvd -x", "lsdvd -x %s 2>/dev/null" % shlex.quote(
                    peer_argument(path)), shell=True)
                listing = Timed("pelvor-dvdtool list", "%s list %s >/dev/null 2>&1" % (
                    shlex.quote(tool), shlex.quote(path)), shell=True)
                measure([ours, classify, listing, peer], runs)
                report_ratio("titles / lsdvd -x on %s" % path, ratio(ours, peer), goal=1.0)
                report_ratio("classify / lsdvd -x on %s" % path, ratio(classify, peer), goal=1.0)
                report_ratio("list / lsdvd -x on %s" % path, ratio(listing, peer), goal=1.0)
        sys.exit(1 if failed else 0)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
