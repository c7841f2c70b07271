#!/usr/bin/env python3
"""Checks that every library header and source compiles on its own, as the fuzzing build compiles
the sources: the unity batches of the main build let a source lean on the includes of the sources
before it.

    scripts/check-sources-alone.py BUILD_DIR [JOBS]

Each header under the library folders, and each source batched into a library's unity file after
another (the first of a batch is compiled alone by the build itself), is checked alone with its
library's flags (from BUILD_DIR/compile_commands.json), without the sanitizers and without making
code. Clang parses, as the fuzzing build compiles the sources alone with it; both compilers read
the same standard library, so a missing include fails with either. Ninja runs the checks from a
file written to BUILD_DIR/sources-alone/ with their header dependencies, so a later run in the
same tree checks again only what changed.

A header that a file opens with (nothing but comments and `#pragma once` before its include) is
read alone wherever that file is: it is not parsed again on its own when the build compiles such a
file first (a batch's first source, a source compiled outside the batches, and the headers each
opens with in turn), nor when a source checked here opens with it; that source is then given up
front only headers the opening header includes itself, so the header meets nothing it does not
include. A header that none opens with is parsed as the main file.

Parsing the included headers is most of a check, so files that include the same headers share a
precompiled header of them, the tree's own and the external ones (the standard library, Qt,
FFmpeg). That hides nothing:
- a file is given only headers it includes anyway, unconditionally (the ones all files of its
  group include, read from the include lines);
- every own header is checked alone (above), so none leans on what its includer included before
  it;
- every file includes all it includes before its first line of code (checked here), so at its
  code it has seen all it reaches, however early some of it came;
- the external headers stand alone by their makers' care.
A clang process costs about a third of a second before it reads a line, so the files of a batch of
one group are parsed by one front-end process, each as its own translation unit.
"""
import collections
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

UNITY_INCLUDE = re.compile(r'^#include "(.+\.cpp)"$', re.MULTILINE)
# Flags that name the unity batch's object or its dependency file, or that optimise or
# instrument code: the check asks only whether a file compiles.
DROPPED_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
DROPPED_PREFIXES = ("-fsanitize", "--param", "-MD", "-MMD", "-g", "-O")
CHECK_COMPILER = "clang++"
# The build's GCC warning options that Clang does not know are not the check's business, nor is
# the pragma that a header parsed as the main file carries.
CHECK_FLAGS = ("-Wno-unknown-warning-option", "-Wno-pragma-once-outside-header")
LIBRARIES = ("platform", "foundation", "storage", "drives", "media", "picture", "bluray", "dvd",
             "app")
INCLUDE = re.compile(r'^#\s*include\s*([<"])([^>"]+)[>"]')
CONDITIONAL_OPENING = re.compile(r"^#\s*if")
CONDITIONAL_CLOSING = re.compile(r"^#\s*endif")
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.DOTALL)
LINE_COMMENT = re.compile(r"//.*")
C_LINKAGE_OPENING = 'extern "C" {'
PRAGMA_ONCE = "#pragma once"
# Flags that put a file before the main file.
FORCED_INCLUDES = ("-include", "--include", "-imacros")
# A precompiled header costs about a parse of what it holds: one for fewer files spares little.
SMALLEST_GROUP = 8
# Files that share a header with too few others for that still share one among themselves:
# against parsing it in each, a precompiled header spares a parse from the second file on.
SMALLEST_LEFTOVER_GROUP = 3
# Files parsed by one process: enough to spread its start, few enough that an edit re-checks little.
BATCH_SIZE = 12

Include = collections.namedtuple("Include", "spelling name c_linkage")
OwnFile = collections.namedtuple("OwnFile", "includes late_include opening")
Check = collections.namedtuple("Check", "flags path")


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
    return tuple(flags) + CHECK_FLAGS


def library_folders(root):
    return tuple(os.path.join(root, folder) + os.sep for folder in LIBRARIES)


def library_checks(entries, root):
    """A check for each library source batched into a unity file after another, and one for each
    header under the library folders, with the flags of the library whose sources share its
    folder (or the nearest folder above it)."""
    libraries = library_folders(root)
    checks, folder_flags = [], collections.defaultdict(collections.Counter)
    for entry in entries:
        unity_file = entry["file"]
        if "/Unity/unity_" not in unity_file:
            continue
        sources = [s for s in unity_sources(unity_file) if s.startswith(libraries)]
        flags = source_flags(entry["command"], unity_file)
        for source in sources:
            folder_flags[os.path.dirname(source)][flags] += 1
        checks += [Check(flags, source) for source in sources[1:]]
    for library in libraries:
        for folder, _, names in os.walk(library):
            for name in sorted(names):
                if name.endswith(".h"):
                    flags = nearest_flags(folder_flags, folder, root)
                    checks.append(Check(flags, os.path.join(folder, name)))
    return checks


def unity_sources(unity_file):
    with open(unity_file) as unity:
        return UNITY_INCLUDE.findall(unity.read())


def built_alone(entries, tree, root):
    """The own files the build compiles with nothing before them: the first source of each
    library's unity batch, each library source compiled on its own, and the files each of them
    opens with. The build, which the tests follow, has compiled them alone."""
    libraries = library_folders(root)
    built = set()
    for entry in entries:
        words = shlex.split(entry["command"])
        main = entry["file"]
        sources = unity_sources(main) if "/Unity/unity_" in main else [main]
        if (sources and sources[0].startswith(libraries)
                and not any(word.startswith(FORCED_INCLUDES) for word in words)):
            built.update(tree.opening_chain(main, include_folders(words)))
    return built


def nearest_flags(folder_flags, folder, root):
    while folder.startswith(root + os.sep):
        if folder in folder_flags:
            return folder_flags[folder].most_common(1)[0][0]
        folder = os.path.dirname(folder)
    sys.exit("check-sources-alone: no library compiles the sources of %s" % folder)


def scan(path):
    """The includes a file makes whenever it is read (those under a condition are left out), and
    the line of its first include after a line of code, if any."""
    with open(path, errors="replace") as file:
        text = BLOCK_COMMENT.sub(lambda c: "\n" * c.group(0).count("\n"), file.read())
    includes, depth, c_linkage, code_seen, late_include = [], 0, False, False, None
    opening, opened = None, False
    for number, line in enumerate(text.split("\n"), 1):
        line = LINE_COMMENT.sub("", line).strip()
        include = INCLUDE.match(line)
        if line and line != PRAGMA_ONCE and not opened:
            opened = True
            opening = include and Include(include.group(1), include.group(2), False)
        if include and code_seen and not late_include:
            late_include = number
        if include and depth == 0:
            includes.append(Include(include.group(1), include.group(2), c_linkage))
        elif CONDITIONAL_OPENING.match(line):
            depth += 1
        elif CONDITIONAL_CLOSING.match(line):
            depth -= 1
        elif line == C_LINKAGE_OPENING or (line == "}" and c_linkage):
            c_linkage = not c_linkage
        elif line and not line.startswith("#"):
            code_seen = True
    return OwnFile(includes, late_include, opening)


class Tree:
    """The tree's own files, each read once: which files a check reaches and which headers it
    includes through them."""

    def __init__(self, root):
        self.root = root + os.sep
        self.files = {}

    def own_file(self, path):
        if path not in self.files:
            self.files[path] = scan(path)
        return self.files[path]

    def resolve(self, include, includer, folders):
        """The own file an include names, or None for an external header."""
        first = [os.path.dirname(includer)] if include.spelling == '"' else []
        for folder in first + folders:
            candidate = os.path.normpath(os.path.join(folder, include.name))
            if os.path.isfile(candidate):
                return candidate if candidate.startswith(self.root) else None
        return None

    def opening_chain(self, path, folders):
        """The own files a file opens with, each opening the next: whenever the file is read
        with nothing before it, so is each of them."""
        chain = []
        while os.path.isfile(path) and self.own_file(path).opening:
            path = self.resolve(self.own_file(path).opening, path, folders)
            if not path or path in chain:
                break
            chain.append(path)
        return chain

    def reach(self, check):
        """The own files a check reads, and the headers it includes whenever it is read (as
        include lines that name them from anywhere, each with whether it is included with C
        linkage) in the order it includes them first."""
        folders = include_folders(check.flags)
        seen, headers = set(), {}

        def read(path):
            seen.add(path)
            for include in self.own_file(path).includes:
                resolved = self.resolve(include, path, folders)
                if resolved and resolved not in seen:
                    headers.setdefault('"%s"' % resolved, include.c_linkage)
                    read(resolved)
                elif not resolved and include.spelling == "<":
                    headers.setdefault("<%s>" % include.name, include.c_linkage)

        read(check.path)
        return seen, headers


def include_folders(flags):
    folders, words = [], iter(flags)
    for word in words:
        if word in ("-I", "-iquote"):
            folders.append(next(words, ""))
        elif word.startswith("-I"):
            folders.append(word[2:])
    return folders


def late_includes(tree, reached):
    """An include after a file's code may come after the code that needs it: the precompiled
    headers would hide that, so such files fail."""
    paths = set().union(*(own for own, _ in reached.values()))
    return sorted("%s:%d: an include after the code" % (path, tree.own_file(path).late_include)
                  for path in paths if tree.own_file(path).late_include)


def parsed_checks(tree, reached, built):
    """The checks to parse, each with the headers it may be given precompiled. A source that
    opens with an own header is given only headers that one includes: as the header is then
    read with only what it includes before it, it is checked there and not again alone. Nor are
    the headers the build compiles with nothing before them."""
    opened = {}
    for check in reached:
        if check.path.endswith(".cpp"):
            chain = tree.opening_chain(check.path, include_folders(check.flags))
            if chain and chain[0].endswith(".h") and chain[0] not in built:
                opened[check] = chain[0]
    checked_elsewhere = built | set(opened.values())
    parsed = {}
    for check, (_, headers) in reached.items():
        if check in opened:
            parsed[check] = tree.reach(Check(check.flags, opened[check]))[1]
        elif check.path not in checked_elsewhere:
            parsed[check] = headers
    return parsed


def groups_of(parsed):
    """The checks that share a precompiled header, each group with the headers all its checks
    may be given (in the order its first check includes them); the checks given none last."""
    by_flags = collections.defaultdict(list)
    for check in parsed:
        by_flags[check.flags].append(check)
    for checks in by_flags.values():
        groups = []
        leftovers = split({check: parsed[check] for check in checks}, frozenset(), groups,
                          SMALLEST_GROUP)
        leftovers = split({check: parsed[check] for check in leftovers}, frozenset(), groups,
                          SMALLEST_LEFTOVER_GROUP)
        groups.append((leftovers, frozenset()))
        for members, shared in groups:
            if members:
                first = parsed[members[0]]
                yield members, {name: first[name] for name in first if name in shared}


def split(includes, shared, groups, smallest):
    """Splits the checks, all of which include the headers shared, by the header most of them
    include beyond those: the ones that include it share it too, the others look further. A
    group of checks is made where no header parts them further; fewer checks than a precompiled
    header is worth, and checks that share nothing, are handed back to share what their caller's
    checks share."""
    if len(includes) < smallest:
        return list(includes)
    counts = collections.Counter(name for names in includes.values() for name in names
                                 if name not in shared)
    name, holding = counts.most_common(1)[0] if counts else (None, 0)
    if holding < smallest:
        if not shared:
            return list(includes)
        groups.append((list(includes), shared))
        return []
    holders = {check: names for check, names in includes.items() if name in names}
    others = {check: names for check, names in includes.items() if name not in names}
    for check in split(holders, shared | {name}, groups, smallest):
        others[check] = includes[check]
    return split(others, shared, groups, smallest)


def front_end(flags, folder):
    """The front-end command the compiler driver runs for a parse with these flags: started
    directly, it parses several files in one process. The driver names its working folder in the
    command; asked from ninja's, it names the same one wherever the check is started, or every
    check would run again after a start from elsewhere (as by ctest)."""
    placeholder = os.path.join(folder, "placeholder.cpp")
    write_if_changed(placeholder, "")
    listing = subprocess.run([CHECK_COMPILER, *flags, "-###", "-fsyntax-only", "-x", "c++",
                              placeholder], capture_output=True, text=True, check=True,
                             cwd=folder)
    line = next(line for line in listing.stderr.splitlines() if '"-cc1"' in line)
    words = shlex.split(line)
    if words[-3:] != ["-x", "c++", placeholder]:
        sys.exit("check-sources-alone: unexpected front-end command: " + line)
    name = words.index("-main-file-name")
    return words[:name] + words[name + 2:-3]


def precompiled_text(headers):
    lines = []
    for name, c_linkage in headers.items():
        include = "#include " + name
        lines.append('extern "C" {\n%s\n}' % include if c_linkage else include)
    return "\n".join(lines) + "\n"


def write_ninja(folder, parsed):
    lines = ["rule alone",
             "  command = $front_end $precompiled $files -dependency-file $out.d"
             " -MT $out -sys-header-deps && touch $out",
             "  depfile = $out.d",
             "  deps = gcc",
             "  description = alone $in",
             "rule precompile",
             # The templates the headers use are instantiated once, not again in every file.
             "  command = $front_end -emit-pch -fpch-instantiate-templates -x c++-header $in"
             " -o $out -dependency-file $out.d -MT $out -sys-header-deps",
             "  depfile = $out.d",
             "  deps = gcc",
             "  description = precompile $in"]
    front_ends = {}
    for number, (members, common) in enumerate(groups_of(parsed)):
        flags = members[0].flags
        if flags not in front_ends:
            front_ends[flags] = " ".join(shlex.quote(w) for w in front_end(flags, folder))
        variables = ["  front_end = " + front_ends[flags]]
        implicit = ""
        if common:
            header = "shared_%d.h" % number
            write_if_changed(os.path.join(folder, header), precompiled_text(common))
            lines += ["build %s.pch: precompile %s" % (header, header)] + variables
            variables.append("  precompiled = -include-pch %s.pch" % header)
            implicit = " | %s.pch" % header
        paths = sorted(check.path for check in members)
        for start in range(0, len(paths), BATCH_SIZE):
            batch = paths[start:start + BATCH_SIZE]
            stamp = hashlib.sha1("\n".join(batch).encode()).hexdigest()[:16] + ".checked"
            inputs = " ".join(path.replace(":", "$:").replace(" ", "$ ") for path in batch)
            lines += ["build %s: alone %s%s" % (stamp, inputs, implicit),
                      "  files = " + " ".join("-x %s %s" % (language(path), shlex.quote(path))
                                              for path in batch)] + variables
    write_if_changed(os.path.join(folder, "build.ninja"), "\n".join(lines) + "\n")


def language(path):
    return "c++-header" if path.endswith(".h") else "c++"


def write_if_changed(path, text):
    """Ninja compares times: a file written again unchanged would make its users run again."""
    if not os.path.exists(path) or open(path).read() != text:
        with open(path, "w") as written:
            written.write(text)


def check_sources_alone(build, root, jobs):
    """0 when every library header and source compiles alone."""
    folder = os.path.join(build, "sources-alone")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(build, "compile_commands.json")) as listing:
        entries = json.load(listing)
    checks = library_checks(entries, root)
    if not any(check.path.endswith(".cpp") for check in checks):
        sys.exit("check-sources-alone: no unity batches in %s/compile_commands.json" % build)
    tree = Tree(root)
    reached = {check: tree.reach(check) for check in checks}
    late = late_includes(tree, reached)
    for message in late:
        print(message, file=sys.stderr)
    write_ninja(folder, parsed_checks(tree, reached, built_alone(entries, tree, root)))
    parsed = subprocess.run(["ninja", "-C", folder, "-j", str(jobs), "-k", "0"]).returncode
    return parsed or int(bool(late))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    jobs = sys.argv[2] if len(sys.argv) > 2 else "2"
    sys.exit(check_sources_alone(os.path.abspath(sys.argv[1]), root, jobs))


if __name__ == "__main__":
    main()
