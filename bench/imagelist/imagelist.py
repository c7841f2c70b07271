"""Times `pelvor-imagetool list` reading images back: with content digests beside
`7z x -so | md5sum` (both read every file's bytes), and with --no-digest (the tree alone)
beside `isoinfo -l -J` and `xorriso -find`; prints medians of alternated runs, peak memory
and the ratios beside their goals.

    bench/imagelist/run.sh [BUILD_DIR]     (default build/release; `make build` makes it)

Images: 1,000 folders of 99 files of 0-2 KiB written by the system's own writer (ISO 9660 +
Joliet + UDF bridge); one folder of 30,000 sub-folders written by genisoimage; one folder of
40,000 files written by the system's writer. IMAGELIST_RUNS alternated runs (default 5).
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from timed_runs import Timed, measure, ratio, report_ratio  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
tool = os.path.join(build, "tools", "imagetool", "pelvor-imagetool")
runs = int(os.environ.get("IMAGELIST_RUNS", "5"))
if not os.access(tool, os.X_OK):
    sys.exit("no %s: build first (make build)" % tool)
for peer in ("isoinfo", "xorriso", "genisoimage", "7z", "md5sum"):
    if not shutil.which(peer):
        sys.exit("%s is missing: scripts/setup-packages.sh" % peer)


def run(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def files_image(work, name, folders, per_folder, seed):
    source = os.path.join(work, name)
    rng = random.Random(seed)
    for d in range(folders):
        sub = os.path.join(source, "d%04d" % d) if folders > 1 else source
        os.makedirs(sub, exist_ok=True)
        for f in range(per_folder):
            with open(os.path.join(sub, "f%05d" % f), "wb") as out:
                out.write(rng.randbytes(rng.randint(0, 2048)))
    image = os.path.join(work, name + ".iso")
    run([tool, "write", image, source])
    return image


def tree_only(image, lines):
    return [
        Timed("pelvor-imagetool list --no-digest", [tool, "list", "--no-digest", image],
              lines_at_least=lines),
        Timed("isoinfo -l -J", ["isoinfo", "-l", "-J", "-i", image], lines_at_least=lines),
        Timed("xorriso -find", ["xorriso", "-indev", image, "-find", "/"],
              lines_at_least=lines),
    ]


def report_tree_only(timed):
    ours, isoinfo, xorriso = timed
    report_ratio("pelvor --no-digest / isoinfo", ratio(ours, isoinfo), 1.0)
    report_ratio("pelvor --no-digest / xorriso", ratio(ours, xorriso))


work = tempfile.mkdtemp(prefix="pelvor-imagelist-")
try:
    print("machine: %d cores" % os.cpu_count())
    many = files_image(work, "many", 1000, 99, 1)
    digests = [
        Timed("pelvor-imagetool list (with MD5)", [tool, "list", many], lines_at_least=100000),
        Timed("7z x -so | md5sum", "7z x -so %s | md5sum" % many, shell=True),
    ]
    listing = tree_only(many, 100000)
    print("100,000 entries with content, %d alternated runs:" % runs)
    measure(digests + listing, runs)
    report_ratio("pelvor with MD5 / 7z x -so | md5sum", ratio(*digests), 0.8)
    report_tree_only(listing)

    siblings = os.path.join(work, "siblings")
    top = os.path.join(siblings, "top")
    for k in range(30000):
        os.makedirs(os.path.join(top, "s%05d" % k))
    siblings_image = os.path.join(work, "siblings.iso")
    run(["genisoimage", "-quiet", "-J", "-o", siblings_image, siblings])
    print("one folder of 30,000 sub-folders (genisoimage image):")
    timed = tree_only(siblings_image, 30000)
    measure(timed, runs)
    report_tree_only(timed)

    one_folder = files_image(work, "onefolder", 1, 40000, 2)
    print("one folder of 40,000 files:")
    timed = tree_only(one_folder, 40000)
    measure(timed, runs)
    report_tree_only(timed)
finally:
    shutil.rmtree(work, ignore_errors=True)
