#!/usr/bin/env python3
"""Builds the master catalogue of translatable texts from the sources.

Every user-visible text is written in English in the code and passed to localise_string,
and log texts are translated when they are added (AddLog, AddLogFmt, AddLogFrom,
AddLogFmtFrom). This script collects the string literals of those calls and writes them as
the localiser's master file (UTF-16LE INI with a byte-order mark), so a text added to the
code is in the catalogue at the next build. Log texts get the tag "log".

The file is rewritten only when its content changes.
"""

import argparse
import os
import re
import sys

TRANSLATE_CALLS = {"localise_string"}
# The log component's own translation request is reached by the texts it builds itself.
LOG_CALLS = {"AddLog", "AddLogFmt", "AddLogFrom", "AddLogFmtFrom", "DoGetTranslation"}
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
SIMPLE_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "?": "?",
                  "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def decode_literal(body):
    """The text of a C++ string literal body (between the quotes), as a Python string."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        i += 1
        e = body[i] if i < len(body) else ""
        if e in SIMPLE_ESCAPES:
            out += SIMPLE_ESCAPES[e].encode("utf-8")
            i += 1
        elif e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 1:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 1 + len(m.group(0))
        elif e in "uU":
            n = 4 if e == "u" else 8
            out += chr(int(body[i + 1:i + 1 + n], 16)).encode("utf-8")
            i += 1 + n
        elif e.isdigit():
            m = re.match(r"[0-7]{1,3}", body[i:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += len(m.group(0))
        else:
            out += e.encode("utf-8")
            i += 1
    return out.decode("utf-8", errors="replace")


TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|[uUL])?R"(?P<delim>[^()\\\s]{0,16})\((?P<rawbody>.*?)\)(?P=delim)")
  | (?P<string>(?:u8|[uUL])?"(?P<body>(?:[^"\\\n]|\\.)*)")
  | (?P<char>(?:u8|[uUL])?'(?:[^'\\\n]|\\.)*')
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<punct>[(),])
  | (?P<other>[^\s])
  | (?P<space>\s+)
""", re.VERBOSE | re.DOTALL)


def tokens(text):
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ("comment", "space", "char"):
            continue
        if kind == "raw":
            yield ("string", m.group("rawbody"))
        elif kind == "string":
            yield ("string", decode_literal(m.group("body")))
        else:
            yield (kind if kind != "other" else "punct", m.group(0))


def call_arguments(toks, start):
    """The arguments of the call whose "(" is at toks[start], each a list of tokens."""
    args, current, depth = [], [], 0
    for kind, value in toks[start:]:
        if kind == "punct" and value == "(":
            depth += 1
            if depth == 1:
                continue
        elif kind == "punct" and value == ")":
            depth -= 1
            if depth == 0:
                args.append(current)
                return args
        elif kind == "punct" and value == "," and depth == 1:
            args.append(current)
            current = []
            continue
        current.append((kind, value))
    return args


def literal_of(arg):
    """The text of an argument made only of (adjacent) string literals, else None."""
    if not arg or any(kind != "string" for kind, _ in arg):
        return None
    return "".join(value for _, value in arg)


def extract(text):
    """(text, tag) pairs in order of appearance."""
    toks = list(tokens(text))
    found = []
    for i, (kind, value) in enumerate(toks):
        if kind != "ident" or i + 1 >= len(toks) or toks[i + 1] != ("punct", "("):
            continue
        if value in TRANSLATE_CALLS:
            args = call_arguments(toks, i + 1)
            text_ = literal_of(args[0]) if args else None
            if text_:
                found.append((text_, ""))
        elif value in LOG_CALLS:
            for arg in call_arguments(toks, i + 1):
                text_ = literal_of(arg)
                if text_ is not None:
                    if text_:
                        found.append((text_, "log"))
                    break
    return found


def source_files(roots):
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "build")
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def quote_literal(text):
    out, after_control = ["'"], False
    for c in text:
        if ord(c) < 32:
            if not after_control:
                out.append("'")
            out.append("#%d" % ord(c))
            after_control = True
            continue
        if after_control:
            out.append("'")
        out.append("''" if c == "'" else c)
        after_control = False
    out.append("'")
    return "".join(out)


def master_file(entries, args):
    lines = ["[Original]",
             "revision=%d" % args.revision,
             "folder_name=" + args.folder_name,
             "folder_origin=" + args.folder_origin,
             "file_prefix=" + args.file_prefix,
             "reg_key=" + args.reg_key,
             "exe_rev=" + args.exe_rev,
             "",
             "[Global]",
             "Tin_code_string_count=%d" % len(entries),
             "Tin_comp_string_count=0",
             ""]
    for i, (text, tag) in enumerate(entries):
        lines += ["[%04X_INCODE]" % i,
                  "original=" + quote_literal(text),
                  "tag=" + quote_literal(tag),
                  "comment=''",
                  "revision=%d" % args.revision,
                  "obsolete=0",
                  "protected=0",
                  ""]
    return "\ufeff" + "\r\n".join(lines) + "\r\n"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True)
    parser.add_argument("--revision", type=int, required=True)
    parser.add_argument("--folder-name", default="lang")
    parser.add_argument("--folder-origin", default="SP_EXELOCATION")
    parser.add_argument("--file-prefix", default="Manager_")
    parser.add_argument("--reg-key", default="\\Software\\Zel\\Pelvor\\5.0\\Manager")
    parser.add_argument("--exe-rev", default="")
    parser.add_argument("roots", nargs="+", help="source folders to scan")
    args = parser.parse_args(argv)

    entries, seen = [], set()
    for path in source_files(args.roots):
        with open(path, encoding="utf-8", errors="replace") as f:
            for text, tag in extract(f.read()):
                if text not in seen:
                    seen.add(text)
                    entries.append((text, tag))

    content = master_file(entries, args).encode("utf-16-le")
    try:
        with open(args.output, "rb") as f:
            if f.read() == content:
                return 0
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    temp = args.output + ".tmp"
    with open(temp, "wb") as f:
        f.write(content)
    os.replace(temp, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
