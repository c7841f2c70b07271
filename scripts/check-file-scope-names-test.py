#!/usr/bin/env python3
"""The file-scope-name check reads every name a source keeps at file scope, whatever string
literals and comments come before it, and only those."""
import importlib.util
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-file-scope-names.py")
SPEC = importlib.util.spec_from_file_location("check_file_scope_names", SCRIPT)
check = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(check)

HELPER = "bool IsJpegName(const char* name) { return name; }\n"

# A source's text before its helper, and whether the check still sees the helper.
CASES = {
    "nothing before it": ("namespace {\n", True),
    "a string holding //": ('namespace {\nconstexpr const char* kUri = "http://host/";\n', True),
    "a string holding /*": ('namespace {\nconstexpr const char* kOpen = "/*";\n', True),
    "a comment holding a quote": ("namespace {\n// the \"first\" one\n", True),
    "a comment holding an apostrophe": ("namespace {\n// the caller's own\n", True),
    "a raw string holding // and a quote": ('namespace {\nconst char* kRaw = R"(a "//" b)";\n',
                                            True),
    "a character literal of a quote": ("namespace {\nconstexpr char kQuote = '\"';\n", True),
    "a named namespace": ("namespace jpeg_test {\n", False),
}


def names_of(text):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as source:
        source.write(text)
    try:
        return check.names_in(source.name)
    finally:
        os.unlink(source.name)


class FileScopeNames(unittest.TestCase):
    def test_a_helper_is_seen_whatever_comes_before_it(self):
        for case, (before, seen) in CASES.items():
            with self.subTest(case):
                self.assertEqual("IsJpegName" in names_of(before + HELPER + "}\n"), seen)

    def test_a_static_function_is_a_file_scope_name(self):
        self.assertIn("IsJpegName", names_of('// "\nstatic ' + HELPER))


if __name__ == "__main__":
    unittest.main()
