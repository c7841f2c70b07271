"""A disc with a two-page menu (a root page with Play and Chapters buttons, a chapter page of
four chapter buttons) over a 20 s `ffmpeg -target pal-dvd` title, made two ways and timed
alternated, each several times:
  - `pelvor-dvdtool author --menu data/menus.ini`, which encodes the title again with the
    title set's encoder settings (closed GOPs, rate-distortion macroblock decisions,
    trellis quantisation, ...), and
  - the peers' chain: ffmpeg encodes the title with those same settings, encodes each page's
    background (MPEG-2 and AC-3, -target pal-dvd) and draws its highlight picture from the
    same mask PNG at the same button rectangles, spumux adds the highlight sub-picture with
    those buttons, and dvdauthor writes the folder from the two pages, their button commands
    and the title.
The peers' chain runs a second time with the title encoded by a plain `-target pal-dvd`
(open GOPs, cheaper decisions), printed beside. Prints the median total times, the ratios
ours / peers', the peak memory, and the VOB overhead over the elementary streams carried
(counted by ffprobe), title VOBs and menu VOB apart. The two encodes of the title differ, so
the title's overhead is compared over the same streams: dvdauthor muxes our title's streams
(copied out of our VOBs by ffmpeg) once more; the menus' overheads are each side's own.
The title is made once under BUILD_DIR/bench-data; data/menus.ini, data/background.png and
data/mask.png are the sample template saved with two pages (its background picture beside it),
every button highlighted by the tests' four-colour mask. Our author runs once untimed first:
a line it logs (an error or a warning: a picture that does not load, a button without its
sub-picture) stops the bench, so that the times are those of the whole menu.

    python3 bench/dvdtool/compare_menu.py BUILD_DIR [RUNS]
"""
import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))
from timed_runs import Timed, measure, ratio, report_ratio  # noqa: E402
from compare_mux import fresh_folder, grainy_dvd_file, overhead, stream_bytes  # noqa: E402

SECONDS = 20
CHAPTERS = (5, 10, 15)
TEMPLATE = os.path.join(HERE, "data", "menus.ini")
MASK = os.path.join(HERE, "data", "mask.png")
# The title set's video encode as the authoring sets it up (titleset_encoding.cpp) for this
# 4:3 PAL title: its 448 kbit/s AC-3 is copied, which leaves the video a peak of
# 9,800,000 - 448,000 bit/s and an average of 98 % of that.
TITLESET_ENCODING = [
    "-c:v", "mpeg2video", "-aspect", "4:3", "-g", "12", "-bf", "2", "-qmin", "1",
    "-b:v", "9164960", "-maxrate", "9352000", "-bufsize", "1835008", "-bt", "9800000",
    "-rc_init_occupancy", "1468006", "-flags", "+cgop", "-mpv_flags", "+strict_gop",
    "-strict", "normal", "-sc_threshold", "1000000000", "-rc_eq", "tex^qComp",
    "-scplx_mask", "0.2", "-qblur", "0.3", "-qcomp", "0.7", "-motion_est", "epzs",
    "-cmp", "2", "-subcmp", "2", "-dc", "0", "-mbd", "rd", "-trellis", "2",
    "-pix_fmt", "yuv420p", "-c:a", "copy"]
PLAIN_ENCODING = ["-target", "pal-dvd"]
# The template's pages are laid out on a 1024-wide canvas shown on the 720-wide frame.
CANVAS_WIDTH = 1024
FRAME = (720, 576)


def template_pages(tool):
    """Each page's total seconds and button rectangles (left, top, right, bottom on the
    frame), as `pelvor-dvdtool template` reads the template."""
    text = subprocess.run([tool, "template", TEMPLATE], check=True, stdout=subprocess.PIPE,
                          text=True).stdout
    pages = []
    for line in text.splitlines():
        words = line.split()
        if words[0] == "page":
            pages.append({"seconds": sum(float(words[i]) for i in (9, 11, 13)), "buttons": []})
        elif words[0] == "button":
            left, top, width, height = (int(w) for w in words[words.index("rect") + 1:][:4])
            scale = FRAME[0] / CANVAS_WIDTH
            # Even first and last rows, which spumux asks for: sub-picture fields come in
            # pairs of lines.
            box = (int(left * scale), top & ~1, int((left + width) * scale) - 1,
                   (top + height - 1) & ~1)
            pages[-1]["buttons"].append(box)
    if len(pages) != 2:
        sys.exit("%s: expected two pages, got %d" % (TEMPLATE, len(pages)))
    # The chapter page shows a button for each of the title's chapters only.
    pages[1]["buttons"] = pages[1]["buttons"][:len(CHAPTERS) + 1]
    return pages


def page_commands(page):
    """Each page's button commands: the root plays the title or opens the chapter page, the
    chapter page plays the title from a chapter."""
    if page == 0:
        return ["jump title 1;", "jump menu 2;"]
    return ["jump title 1 chapter %d;" % (c + 1) for c in range(len(CHAPTERS) + 1)]


def peer_script(work, clip, pages, title_encoding):
    """The peers' chain, the title encoded with `title_encoding`, as one shell script; it and
    the inputs it reads are written into `work`, the disc into work/peer."""
    os.makedirs(work)
    lines = ["set -e", "cd %s" % shlex.quote(work), "export VIDEO_FORMAT=PAL",
             "ffmpeg -nostdin -y -v error -i %s %s -f dvd title.mpg"
             % (shlex.quote(clip), " ".join(shlex.quote(o) for o in title_encoding))]
    menus = []
    for p, page in enumerate(pages):
        seconds = "%.3f" % page["seconds"]
        lines.append("ffmpeg -nostdin -y -v error -f lavfi -i color=c=navy:s=720x576:r=25:d=%s "
                     "-f lavfi -i anullsrc=r=48000:cl=stereo -t %s -target pal-dvd -f dvd "
                     "bg%d.mpg" % (seconds, seconds, p))
        # The highlight: the mask scaled into each button's rectangle on a transparent frame.
        inputs = "-f lavfi -i color=c=black:s=%dx%d -i %s" % (FRAME[0], FRAME[1],
                                                              shlex.quote(MASK))
        graph, last = [], "0:v"
        for b, (x0, y0, x1, y1) in enumerate(page["buttons"]):
            graph.append("[1:v]scale=%d:%d:flags=neighbor[m%d]" % (x1 - x0 + 1, y1 - y0 + 1, b))
            graph.append("[%s][m%d]overlay=%d:%d[o%d]" % (last, b, x0, y0, b))
            last = "o%d" % b
        lines.append("ffmpeg -nostdin -y -v error %s -filter_complex %s -map [%s] -frames:v 1 "
                     "hl%d.png" % (inputs, shlex.quote(";".join(graph)), last, p))
        buttons = "".join('<button name="b%d" x0="%d" y0="%d" x1="%d" y1="%d"/>'
                          % ((b,) + box) for b, box in enumerate(page["buttons"]))
        with open(os.path.join(work, "spu%d.xml" % p), "w") as xml:
            xml.write('<subpictures format="PAL"><stream><spu start="00:00:00.00" force="yes" '
                      'highlight="hl%d.png" select="hl%d.png" transparent="000000">%s</spu>'
                      '</stream></subpictures>\n' % (p, p, buttons))
        lines.append("spumux -s 0 spu%d.xml < bg%d.mpg > menu%d.mpg" % (p, p, p))
        commands = "".join('<button name="b%d">%s</button>' % (b, c)
                           for b, c in enumerate(page_commands(p)))
        menus.append('<pgc%s>%s<vob file="menu%d.mpg"/><post>jump cell 1;</post></pgc>'
                     % (' entry="root"' if p == 0 else ' entry="ptt"', commands, p))
    chapters = ",".join(["0"] + ["%d" % c for c in CHAPTERS])
    with open(os.path.join(work, "disc.xml"), "w") as xml:
        xml.write('<dvdauthor dest="peer"><vmgm/><titleset><menus>%s</menus><titles><pgc>'
                  '<vob file="title.mpg" chapters="%s"/><post>call menu;</post></pgc></titles>'
                  '</titleset></dvdauthor>\n' % ("".join(menus), chapters))
    # dvdauthor's progress lines would fill the standard error pipe, which is read only at the
    # end: they go to a log, whose end is shown when it fails.
    lines.append("dvdauthor -x disc.xml > dvdauthor.log 2>&1 || { tail -20 dvdauthor.log >&2; "
                 "exit 1; }")
    script = os.path.join(work, "peers.sh")
    with open(script, "w") as out:
        out.write("\n".join(lines) + "\n")
    return script


def dvdauthor_title_vobs(vobs, work):
    """dvdauthor's title VOBs over the streams of `vobs`, copied by ffmpeg into one program
    stream."""
    joined = os.path.join(work, "streams.mpg")
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error", "-i", "concat:" + "|".join(vobs),
                    "-map", "0:v", "-map", "0:a", "-c", "copy", "-f", "dvd", joined], check=True)
    out = os.path.join(work, "remux")
    subprocess.run("dvdauthor -o {out} -t {mpg} > /dev/null 2>&1 && "
                   "dvdauthor -o {out} -T > /dev/null 2>&1".format(
                       out=shlex.quote(out), mpg=shlex.quote(joined)),
                   shell=True, check=True, env=dict(os.environ, VIDEO_FORMAT="PAL"))
    return sorted(glob.glob(os.path.join(out, "VIDEO_TS", "VTS_01_[1-9].VOB")))


def report_overhead(part, ours_vobs, peer_name, peer_vobs, peer_least):
    """Our VOBs' overhead against the peer's, which must carry `peer_least` stream bytes."""
    print("%s VOB overhead over the elementary streams:" % part.capitalize())
    ours_share = overhead("pelvor-dvdtool author", ours_vobs, 0)
    peer_share = overhead(peer_name, peer_vobs, peer_least)
    report_ratio("%s overhead pelvor / dvdauthor" % part, ours_share / peer_share, goal=1.0)


def check_logs_nothing(command):
    """Runs our author once; its own log lines (FFmpeg's start with "[name @ address]") stop
    the bench with them."""
    run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    logged = [line for line in run.stderr.splitlines() if line and not line.startswith("[")]
    if run.returncode != 0 or logged:
        sys.exit("pelvor-dvdtool author --menu %s:\n%s"
                 % ("failed (%d)" % run.returncode if run.returncode else "logged errors",
                    "\n".join(logged or run.stderr.splitlines()[-20:])))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.join(sys.argv[1], "tools", "dvdtool", "pelvor-dvdtool")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    clip = os.path.abspath(
        grainy_dvd_file(sys.argv[1], "dvd-menu-title-%ds" % SECONDS, SECONDS))
    pages = template_pages(tool)
    work = tempfile.mkdtemp(prefix="compare_menu.")
    try:
        ours_out = os.path.join(work, "ours")
        ours = Timed("pelvor-dvdtool author --menu",
                     [tool, "author", "--menu", TEMPLATE, "--chapters",
                      ",".join(str(c) for c in CHAPTERS), ours_out, clip],
                     before=fresh_folder(ours_out))
        ours.before()
        check_logs_nothing(ours.command)
        peers = {}
        for kind, name, encoding in (("same", "peers, title-set settings", TITLESET_ENCODING),
                                     ("plain", "peers, title by -target pal-dvd",
                                      PLAIN_ENCODING)):
            folder = os.path.join(work, kind)
            peers[kind] = Timed(name, ["sh", peer_script(folder, clip, pages, encoding)],
                                before=fresh_folder(os.path.join(folder, "peer")))
        cores = len(os.sched_getaffinity(0))
        print("Two-page menu and a %d s -target pal-dvd title encoded again (peers: ffmpeg, "
              "spumux, dvdauthor), on %d cores (load %.1f):"
              % (SECONDS, cores, os.getloadavg()[0]))
        measure([ours, peers["same"], peers["plain"]], runs)
        report_ratio("pelvor / peers (%d cores)" % cores, ratio(ours, peers["same"]), goal=1.0)
        report_ratio("pelvor / peers, title by -target pal-dvd", ratio(ours, peers["plain"]))
        ours_vobs = os.path.join(ours_out, "VIDEO_TS")
        title_vobs = sorted(glob.glob(os.path.join(ours_vobs, "VTS_01_[1-9].VOB")))
        report_overhead("title", title_vobs, "dvdauthor over the same streams",
                        dvdauthor_title_vobs(title_vobs, work),
                        sum(stream_bytes(v) for v in title_vobs))
        report_overhead("menu", [os.path.join(ours_vobs, "VTS_01_0.VOB")], "dvdauthor",
                        [os.path.join(work, "same", "peer", "VIDEO_TS", "VTS_01_0.VOB")], 0)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
