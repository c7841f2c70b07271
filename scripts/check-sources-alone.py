#!/usr/bin/env python3
"""Checks that every library source compiles on its own, as the fuzzing build compiles it: the
unity batches of the main build let a source lean on the includes of the sources before it.

    scripts/check-sources-alone.py BUILD_DIR [JOBS]

Each source batched into a library's unity file is parsed alone with that library's flags
(from BUILD_DIR/compile_commands.json), without the sanitizers and without making code: the
question is only whether it compiles. Clang parses, as the fuzzing build compiles the sources
alone with it, and it parses the tree's sources in about two thirds of GCC's time; both read
the same standard library, so a missing include fails with either. Ninja runs the checks from a
file written to BUILD_DIR/sources-alone/ with their header dependencies, so a later run in the
same tree checks again only what changed.

Parsing the standard library's headers is most of a check, so sources that reach the same
standard headers share a precompiled header of them. A source is given only headers it reaches
alone anyway (the intersection of its group's, read from the preprocessor): what it fails to
include, directly or through its own headers, is still missing when it is parsed.
"""
import collections
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

UNITY_INCLUDE = re.compile(r'^#include "(.+\.cpp)"$', re.MULTILINE)
# Flags that name the unity batch's object or its dependency file, or that optimise or
# instrument code: the check asks only whether a source compiles.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED_PREFIXES = ("-fsanitize", "--param", "-MD", "-MMD", "-g", "-O")
CHECK_COMPILER = "clang++"
# The build's GCC warning options that Clang does not know are not the check's business.
CHECK_FLAGS = ("-Wno-unknown-warning-option",)
LIBRARIES = ("platform", "foundation", "storage", "drives", "media", "picture", "bluray", "dvd",
             "app")
# A public header of the standard library: a plain name in the compiler's C++ include folder.
STANDARD_HEADER = re.compile(r"^/usr/include/c\+\+/\d+/([a-z_]+)$")
# Sources are grouped by which of these headers they reach (the costliest, and the most common,
# which a source reaching no standard header would otherwise take from its group's share), so a
# group's common headers hold most of what each of its sources parses. A precompiled header
# costs about three checks: one for fewer sources spares little.
GROUPING_HEADERS = frozenset(("filesystem", "functional", "chrono", "string", "vector", "memory"))
SMALLEST_GROUP = 3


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
    return CHECK_COMPILER, tuple(flags) + CHECK_FLAGS


def library_sources(build, root):
    """(compiler, flags, source) for each library source batched into a unity file after
    another: the first of a batch is compiled alone by the build itself."""
    with open(os.path.join(build, "compile_commands.json")) as listing:
        entries = json.load(listing)
    libraries = tuple(os.path.join(root, folder) + os.sep for folder in LIBRARIES)
    for entry in entries:
        unity_file = entry["file"]
        if "/Unity/unity_" not in unity_file:
            continue
        with open(unity_file) as unity:
            sources = UNITY_INCLUDE.findall(unity.read())
        compiler, flags = source_flags(entry["command"], unity_file)
        for source in sources[1:]:
            if source.startswith(libraries):
                yield compiler, flags, source


def standard_headers(check):
    """The standard headers a source reaches alone, from the preprocessor's dependency list."""
    compiler, flags, source = check
    listing = subprocess.run([compiler, *flags, "-M", source], capture_output=True, text=True)
    names = set()
    for dependency in listing.stdout.replace("\\\n", " ").split()[1:]:
        # Clang names the standard headers through its GCC installation's folder.
        match = STANDARD_HEADER.match(os.path.normpath(dependency))
        if match:
            names.add(match.group(1))
    return frozenset(names)


def shared_headers(checks, jobs):
    """For each check, the standard headers it may be given precompiled."""
    with ThreadPoolExecutor(int(jobs)) as pool:
        reached = list(pool.map(standard_headers, checks))
    groups = collections.defaultdict(list)
    for index, (check, headers) in enumerate(zip(checks, reached)):
        groups[(check[0], check[1], headers & GROUPING_HEADERS)].append(index)
    shared = [frozenset()] * len(checks)
    for members in groups.values():
        if len(members) >= SMALLEST_GROUP:
            common = frozenset.intersection(*(reached[index] for index in members))
            for index in members:
                shared[index] = common
    return shared


def write_ninja(folder, checks, shared):
    lines = ["rule alone",
             "  command = $compiler $flags -fsyntax-only -MD -MF $out.d $in && touch $out",
             "  depfile = $out.d",
             "  deps = gcc",
             "  description = alone $in",
             "rule precompile",
             "  command = $compiler $flags -x c++-header $in -o $out -MD -MF $out.d",
             "  depfile = $out.d",
             "  deps = gcc",
             "  description = precompile $in"]
    headers = {}
    for (compiler, flags, source), names in sorted(zip(checks, shared), key=lambda c: c[0][2]):
        stamp = source.lstrip("/").replace("/", "_") + ".checked"
        quoted = " ".join(shlex.quote(flag) for flag in flags)
        precompiled = ""
        if names:
            key = (compiler, flags, names)
            if key not in headers:
                header = "standard_%d.h" % len(headers)
                headers[key] = header
                write_if_changed(os.path.join(folder, header),
                                 "".join("#include <%s>\n" % name for name in sorted(names)))
                lines += ["build %s.gch: precompile %s" % (header, header),
                          "  compiler = " + compiler,
                          "  flags = " + quoted]
            header = headers[key]
            precompiled = " -Winvalid-pch -include " + os.path.join(folder, header)
            lines += ["build %s: alone %s | %s.gch" % (stamp, source.replace(":", "$:"), header)]
        else:
            lines += ["build %s: alone %s" % (stamp, source.replace(":", "$:"))]
        lines += ["  compiler = " + compiler, "  flags = " + quoted + precompiled]
    write_if_changed(os.path.join(folder, "build.ninja"), "\n".join(lines) + "\n")


def write_if_changed(path, text):
    """Ninja compares times: a file written again unchanged would make its users run again."""
    if not os.path.exists(path) or open(path).read() != text:
        with open(path, "w") as written:
            written.write(text)


def check_sources_alone(build, root, jobs):
    """Ninja's exit status: 0 when every library source compiles alone."""
    folder = os.path.join(build, "sources-alone")
    os.makedirs(folder, exist_ok=True)
    checks = list(library_sources(build, root))
    if not checks:
        sys.exit("check-sources-alone: no unity batches in %s/compile_commands.json" % build)
    write_ninja(folder, checks, shared_headers(checks, jobs))
    return subprocess.run(["ninja", "-C", folder, "-j", str(jobs), "-k", "0"]).returncode


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    jobs = sys.argv[2] if len(sys.argv) > 2 else "2"
    sys.exit(check_sources_alone(os.path.abspath(sys.argv[1]), root, jobs))


if __name__ == "__main__":
    main()
