"""Times pelvor-imagetool writing a folder as an image against genisoimage (at its default
and at -iso-level 2, which spares it the 8.3 name shortening) and xorriso, with a plain cat
of the same file bytes into one file as the physical limit, and prints the medians, the
peak memory and the ratios beside their goals.

    bench/imagewrite/run.sh [path/to/pelvor-imagetool]

Data sets, made in IMAGEWRITE_DIR (never deleted; default a new folder under /tmp that is
removed afterwards): IMAGEWRITE_SMALL_COUNT files of 1-8 KiB (default 10000),
IMAGEWRITE_TINY_COUNT files of 0-2 KiB (default 100000), and 2 files of IMAGEWRITE_LARGE_MIB
MiB (default 1280). IMAGEWRITE_RUNS alternated runs per command (default 5, at least 5).
"""
import os
import random
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure, ratio, report_ratio  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
tool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    here, "..", "..", "build", "release", "tools", "imagetool", "pelvor-imagetool")
small_count = int(os.environ.get("IMAGEWRITE_SMALL_COUNT", "10000"))
tiny_count = int(os.environ.get("IMAGEWRITE_TINY_COUNT", "100000"))
large_mib = int(os.environ.get("IMAGEWRITE_LARGE_MIB", "1280"))
runs = int(os.environ.get("IMAGEWRITE_RUNS", "5"))

for program in (tool, "genisoimage", "xorriso"):
    if not shutil.which(program):
        sys.exit("missing: %s" % program)

given = os.environ.get("IMAGEWRITE_DIR")
scratch = given or tempfile.mkdtemp(prefix="pelvor-imagewrite-")
os.makedirs(scratch, exist_ok=True)


# A data set is made once; its marker beside it says it is whole (a run stopped while making
# it leaves no marker, and the next run makes it again).
def make_once(folder, make, *settings):
    marker = "%s.made-%s" % (folder, "-".join(str(s) for s in settings))
    if os.path.exists(marker):
        return
    shutil.rmtree(folder, ignore_errors=True)
    make(folder, *settings)
    open(marker, "w").close()


def make_files(folder, count, lowest, highest, seed):
    rng = random.Random(seed)
    for i in range(count):
        sub = os.path.join(folder, "d%03d" % (i // 500))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "file%06d.dat" % i), "wb") as f:
            f.write(rng.randbytes(rng.randint(lowest, highest)))


def make_large(folder, mib):
    os.makedirs(folder)
    for i in (1, 2):
        with open(os.path.join(folder, "large%d.bin" % i), "wb") as f:
            for _ in range(mib):
                f.write(os.urandom(1 << 20))


def report(title, source, goal_cat):
    out = os.path.join(scratch, "out.iso")

    def remove_output():
        if os.path.exists(out):
            os.remove(out)

    cat = "find %s -type f -print0 | sort -z | xargs -0 cat > %s" % (source, out)
    timed = [
        Timed("cat (physical limit)", cat, remove_output, shell=True),
        Timed("pelvor-imagetool (ISO+Joliet+UDF)", [tool, "write", out, source], remove_output),
        Timed("genisoimage -J -udf", ["genisoimage", "-quiet", "-J", "-udf", "-o", out, source],
              remove_output),
        Timed("genisoimage -J -udf -iso-level 2",
              ["genisoimage", "-quiet", "-J", "-udf", "-iso-level", "2", "-o", out, source],
              remove_output),
        Timed("xorriso -as mkisofs -J",
              ["xorriso", "-as", "mkisofs", "-quiet", "-J", "-o", out, source], remove_output),
    ]
    Timed("warm the page cache", cat, remove_output, shell=True).run_once()
    print("%s, %d alternated runs, median and peak resident memory:" % (title, runs))
    measure(timed, runs)
    remove_output()
    cat_run, pelvor, geniso, geniso2, xorriso = timed
    report_ratio("pelvor / cat", ratio(pelvor, cat_run), goal_cat)
    report_ratio("pelvor / genisoimage", ratio(pelvor, geniso))
    report_ratio("pelvor / genisoimage -iso-level 2", ratio(pelvor, geniso2), 1.0)
    report_ratio("pelvor / xorriso", ratio(pelvor, xorriso))


try:
    print("machine: %d cores" % os.cpu_count())
    make_once(os.path.join(scratch, "small"), make_files, small_count, 1024, 8192, 7)
    make_once(os.path.join(scratch, "tiny"), make_files, tiny_count, 0, 2048, 8)
    make_once(os.path.join(scratch, "large"), make_large, large_mib)
    report("%d files of 1-8 KiB" % small_count, os.path.join(scratch, "small"), 1.3)
    report("%d files of 0-2 KiB" % tiny_count, os.path.join(scratch, "tiny"), 1.3)
    report("2 files of %d MiB" % large_mib, os.path.join(scratch, "large"), 1.05)
finally:
    if not given:
        shutil.rmtree(scratch, ignore_errors=True)
