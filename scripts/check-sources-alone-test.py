#!/usr/bin/env python3
"""The compile-alone check fails a source that leans on an include of the sources batched before
it, a standard header and one of the tree's own alike, even where the sources share a
precompiled header of their standard headers."""
import importlib.util
import json
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-sources-alone.py")
SPEC = importlib.util.spec_from_file_location("check_sources_alone", SCRIPT)
check = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(check)

HEADER = "#pragma once\n#include <string>\nstruct Name { std::string text; };\n"
# Each source as a unity batch lists them: only the first two include all they use, and the
# first is left to the build, which compiles it alone.
SOURCES = {
    "whole.cpp": '#include <map>\n#include "dvd/name.h"\nstd::map<int, Name> All() { return {}; }\n',
    "whole_too.cpp": '#include <map>\n#include "dvd/name.h"\nstd::map<int, Name> Few() { return {}; }\n',
    "no_map.cpp": '#include "dvd/name.h"\nstd::map<int, Name> Many() { return {}; }\n',
    "no_name.cpp": "#include <map>\n#include <string>\nstd::map<int, Name> Some() { return {}; }\n",
}


class CheckSourcesAlone(unittest.TestCase):
    def test_only_sources_that_include_what_they_use_pass(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "dvd"))
            with open(os.path.join(root, "dvd", "name.h"), "w") as header:
                header.write(HEADER)
            for name, text in SOURCES.items():
                with open(os.path.join(root, "dvd", name), "w") as source:
                    source.write(text)
            build = os.path.join(root, "build")
            unity = os.path.join(build, "dvd", "Unity", "unity_0_cxx.cxx")
            os.makedirs(os.path.dirname(unity))
            with open(unity, "w") as batch:
                batch.writelines('#include "%s"\n' % os.path.join(root, "dvd", name)
                                 for name in SOURCES)
            with open(os.path.join(build, "compile_commands.json"), "w") as listing:
                json.dump([{"directory": build, "file": unity,
                            "command": "c++ -I%s -std=c++20 -O1 -o unity.o -c %s" % (root, unity)}],
                          listing)

            self.assertNotEqual(check.check_sources_alone(build, root, 2), 0)

            folder = os.path.join(build, "sources-alone")
            passed = {name for name in SOURCES
                      if os.path.exists(os.path.join(folder, (root + "/dvd/" + name).lstrip("/")
                                                     .replace("/", "_") + ".checked"))}
            self.assertEqual(passed, {"whole_too.cpp"})
            self.assertTrue(os.path.exists(os.path.join(folder, "standard_0.h.gch")))


if __name__ == "__main__":
    unittest.main()
