#!/usr/bin/env python3
"""The compile-alone check fails a header or a source that leans on what was included before it,
a standard header and one of the tree's own alike, even where the files share a precompiled header
of the external headers they include."""
import contextlib
import importlib.util
import io
import json
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-sources-alone.py")
SPEC = importlib.util.spec_from_file_location("check_sources_alone", SCRIPT)
check = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(check)

# Sources as a unity batch lists them, each including all it uses; the first is left to the
# build, which compiles it alone. They are enough to share a precompiled <map> and <string>, which
# each faulty file below includes, or seems to, so the check gives it them up front.
HEALTHY = {"dvd/name.h": "#pragma once\n#include <string>\nstruct Name { std::string text; };\n"}
HEALTHY.update(("dvd/whole_%d.cpp" % number,
                "#include <map>\n#include <string>\nstd::map<int, std::string> All%d();\n" % number)
               for number in range(check.SMALLEST_GROUP + 1))
FIRST = "dvd/whole_0.cpp"

FAULTS = {
    "a source lacking a standard header": {
        "dvd/no_map.cpp": '#include <string>\n#include "dvd/name.h"\nstd::map<int, Name> F();\n'},
    "a source lacking an own header": {
        "dvd/no_name.cpp": "#include <map>\n#include <string>\nstd::map<int, Name> F();\n"},
    "a header lacking a standard header it includes only after one of its own": {
        "dvd/late.h": '#pragma once\n#include <map>\n#include "dvd/bare.h"\n#include <string>\n',
        "dvd/bare.h": "#pragma once\nstruct Bare { std::string text; };\n"},
    "a source including its own header before the standard header that header lacks": {
        "dvd/bare.h": "#pragma once\n#include <map>\nstruct Bare { std::string text; };\n",
        "dvd/uses_bare.cpp": '#include "dvd/bare.h"\n#include "dvd/name.h"\n#include <string>\n'
                             "std::map<int, Bare> F();\n"},
    "a header that no source includes, lacking a standard header": {
        "dvd/unused.h": "#pragma once\n#include <map>\nstd::map<int, std::string> F();\n"},
    "a standard header included only under a condition": {
        "dvd/maybe.cpp": "#include <map>\n#ifdef ODD\n#include <string>\n#endif\n"
                         "std::map<int, std::string> F();\n"},
    "an include after the code that needs it": {
        "dvd/late.cpp": "#include <map>\nstd::map<int, std::string> F();\n#include <string>\n"},
    "a header lacking a standard header, included by the batch's first source after that one": {
        "dvd/bare.h": "#pragma once\nstruct Bare { std::string text; };\n",
        FIRST: '#include <string>\n#include "dvd/bare.h"\n'},
    "a header leaning on a macro the batch's first source defines before including it": {
        "dvd/bare.h": "#pragma once\n#include <string>\nstruct Bare { BARE_TEXT text; };\n",
        FIRST: '#define BARE_TEXT std::string\n#include "dvd/bare.h"\n'},
    "a header lacking a standard header that the header a source opens with includes after it": {
        "dvd/outer.h": '#pragma once\n#include "dvd/deep.h"\n#include <string>\n',
        "dvd/deep.h": "#pragma once\n#include <map>\nstruct Deep { std::string text; };\n",
        "dvd/uses_outer.cpp": '#include "dvd/outer.h"\n#include <map>\n#include <string>\n'
                              "std::map<int, Deep> F();\n"},
}


def run_check(files):
    """The check's exit status on a tree of the files, and whether it made a precompiled header."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as file:
                file.write(text)
        build = os.path.join(root, "build")
        unity = os.path.join(build, "dvd", "Unity", "unity_0_cxx.cxx")
        os.makedirs(os.path.dirname(unity))
        with open(unity, "w") as batch:
            batch.writelines('#include "%s"\n' % os.path.join(root, name)
                             for name in sorted(files, key=lambda name: name != FIRST)
                             if name.endswith(".cpp"))
        with open(os.path.join(build, "compile_commands.json"), "w") as listing:
            json.dump([{"directory": build, "file": unity,
                        "command": "c++ -I%s -std=c++20 -O1 -o unity.o -c %s" % (root, unity)}],
                      listing)
        with contextlib.redirect_stderr(io.StringIO()):
            status = check.check_sources_alone(build, root, 2)
        folder = os.path.join(build, "sources-alone")
        return status, any(name.endswith(".pch") for name in os.listdir(folder))


class CheckSourcesAlone(unittest.TestCase):
    def test_files_that_include_what_they_use_pass_sharing_their_external_headers(self):
        self.assertEqual(run_check(HEALTHY), (0, True))

    def test_a_file_leaning_on_an_earlier_include_fails(self):
        for fault, files in FAULTS.items():
            with self.subTest(fault):
                status, precompiled = run_check({**HEALTHY, **files})
                self.assertNotEqual(status, 0)
                self.assertTrue(precompiled)


if __name__ == "__main__":
    unittest.main()
