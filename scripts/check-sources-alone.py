#!/usr/bin/env python3
"""Checks that every library source compiles on its own, as the fuzzing build compiles it: the
unity batches of the main build let a source lean on the includes of the sources before it.

    scripts/check-sources-alone.py BUILD_DIR [JOBS]

Each source batched into a library's unity file is parsed alone with that library's flags
(from BUILD_DIR/compile_commands.json), without the sanitizers and without making code: the
question is only whether it compiles, and a syntax check costs a fifth less than an unoptimised
compile on a fresh machine, where no compiler cache helps. Ninja runs the checks from a file
written to BUILD_DIR/sources-alone/ with their header dependencies, so a later run in the same
tree checks again only what changed.
"""
import json
import os
import re
import shlex
import subprocess
import sys

UNITY_INCLUDE = re.compile(r'^#include "(.+\.cpp)"$', re.MULTILINE)
# Flags that name the unity batch's object or its dependency file, or that optimise or
# instrument code: the check asks only whether a source compiles.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED_PREFIXES = ("-fsanitize", "--param", "-MD", "-MMD", "-g", "-O")


def source_flags(command, unity_file):
    words = shlex.split(command)
    flags, skip = [], False
    for word in words[1:]:
        if skip:
            skip = False
        elif word in DROPPED_WITH_VALUE:
            skip = True
        elif word != "-c" and word != unity_file and not word.startswith(DROPPED_PREFIXES):
            flags.append(word)
    return words[0], flags


def library_sources(build, root):
    """(compiler, flags, source) for each library source batched into a unity file."""
    with open(os.path.join(build, "compile_commands.json")) as listing:
        entries = json.load(listing)
    libraries = tuple(os.path.join(root, folder) + os.sep
                      for folder in ("platform", "foundation", "storage", "drives", "media",
                                     "picture", "bluray", "dvd", "app"))
    for entry in entries:
        unity_file = entry["file"]
        if "/Unity/unity_" not in unity_file:
            continue
        with open(unity_file) as unity:
            sources = UNITY_INCLUDE.findall(unity.read())
        compiler, flags = source_flags(entry["command"], unity_file)
        for source in sources:
            if source.startswith(libraries):
                yield compiler, flags, source


def write_ninja(folder, checks):
    lines = ["rule alone",
             "  command = $compiler $flags -fsyntax-only -MD -MF $out.d $in && touch $out",
             "  depfile = $out.d",
             "  deps = gcc",
             "  description = alone $in"]
    for compiler, flags, source in sorted(checks, key=lambda check: check[2]):
        stamp = source.lstrip("/").replace("/", "_") + ".checked"
        lines += ["build %s: alone %s" % (stamp, source.replace(":", "$:")),
                  "  compiler = " + compiler,
                  "  flags = " + " ".join(shlex.quote(flag) for flag in flags)]
    text = "\n".join(lines) + "\n"
    path = os.path.join(folder, "build.ninja")
    if not os.path.exists(path) or open(path).read() != text:
        with open(path, "w") as ninja_file:
            ninja_file.write(text)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    jobs = sys.argv[2] if len(sys.argv) > 2 else "2"
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(build, "sources-alone")
    os.makedirs(folder, exist_ok=True)
    checks = list(library_sources(build, root))
    if not checks:
        sys.exit("check-sources-alone: no unity batches in %s/compile_commands.json" % build)
    write_ninja(folder, checks)
    sys.exit(subprocess.run(["ninja", "-C", folder, "-j", jobs, "-k", "0"]).returncode)


if __name__ == "__main__":
    main()
