#!/usr/bin/env python3
"""Lists the file-scope names (in anonymous namespaces, or `static`) that two sources of one
target both define. Libraries and test executables compile as unity builds, batches of
sources in one translation unit, so such a pair fails to compile (or, worse, resolves a call
to the other file's helper) as soon as the two files land in one batch, which depends on the
file list. Kernel variants (`*_plain.cpp`, `*_sse2.cpp`, ...) compile alone and are skipped;
test files keep their helpers in a namespace named after the file, which is never a clash.
    scripts/check-file-scope-names.py    prints each clash and fails when there is one
The scan is a light parse (comments, strings and bodies skipped), not a compiler: it reads
declarations at namespace scope only."""
import collections, os, re, subprocess, sys
root = subprocess.run(['git', '-C', os.path.dirname(os.path.abspath(__file__)), 'rev-parse',
                       '--show-toplevel'], check=True, capture_output=True, text=True).stdout.strip()

literal_or_comment = re.compile(r'R"([^(]*)\((.*?)\)\1"|"(\\.|[^"\\\n])*"|\'(\\.|[^\'\\\n])*\''
                                r'|//[^\n]*|/\*.*?\*/', re.S)

def strip(src):
    # One pass, left to right: a "//" inside a string literal starts no comment, and a quote
    # inside a comment starts no string.
    src = literal_or_comment.sub(lambda m: '' if m.group(0)[0] == '/' else m.group(0)[-1] * 2, src)
    src = re.sub(r'^\s*#[^\n]*(\\\n[^\n]*)*', '', src, flags=re.M)
    return src

ident = re.compile(r'[A-Za-z_]\w*')
def names_in(path):
    with open(path, errors='replace') as source:
        s = strip(source.read())
    out = set()
    stack = []  # 'anon', 'ns', 'block'
    stmt = ''
    i = 0
    n = len(s)
    def at_file_scope():
        return all(x != 'block' for x in stack)
    def in_anon():
        return 'anon' in stack
    def record(text, opener):
        t = text.strip()
        if not t: return
        st = t.startswith('static ') or ' static ' in (' ' + t[:40])
        if not (in_anon() or st): return
        m = re.match(r'(template\s*<.*>\s*)?(struct|class|union|enum(\s+class)?)\s+(\w+)', t, re.S)
        if m: out.add(m.group(4)); return
        # an alias may be declared again for the same type; a different type fails to compile
        if t.startswith('using '): return
        if t.startswith('static_assert') or t.startswith('namespace') or t.startswith('extern'): return
        # cut at the first ( = { [ at paren depth 0
        depth = 0; cut = len(t)
        for k, ch in enumerate(t):
            if ch in '<': depth += 1
            elif ch == '>': depth -= 1
            elif depth <= 0 and ch in '(={[':
                cut = k; break
        head = t[:cut]
        if 'operator' in head: return
        ids = ident.findall(head)
        if re.search(r'::\s*~?\w+\s*$', head): return  # a member defined out of its class
        if ids:
            name = ids[-1]
            if name not in ('const', 'constexpr', 'inline', 'static', 'auto'):
                out.add(name)
        # further declarators: "constexpr int a = 1, b = 2;"
        if opener == ';' and ',' in t and '(' not in t:
            for part in t.split(',')[1:]:
                m = re.match(r'\s*(\w+)\s*(=|\[|\{|$)', part)
                if m: out.add(m.group(1))
    while i < n:
        ch = s[i]
        if ch == '{':
            if at_file_scope():
                m = re.search(r'namespace\s*(\w+(::\w+)*)?\s*$', stmt)
                if m:
                    stack.append('anon' if not m.group(1) else 'ns')
                    stmt = ''; i += 1; continue
                m = re.search(r'extern\s*""\s*$', stmt)
                if m:
                    stack.append('ns'); stmt=''; i+=1; continue
                record(stmt, '{')
            stack.append('block')
            stmt = ''
        elif ch == '}':
            if stack: stack.pop()
            if at_file_scope():
                stmt = ''
                # a struct/enum ends with "};" - swallow the ';'
        elif ch == ';':
            if at_file_scope(): record(stmt, ';')
            stmt = ''
        elif ch == '(' and at_file_scope():
            # skip a balanced parenthesis group as a whole (for function declarators)
            depth = 0; j = i
            while j < n:
                if s[j] == '(': depth += 1
                elif s[j] == ')':
                    depth -= 1
                    if depth == 0: break
                j += 1
            stmt += s[i:j+1]; i = j + 1; continue
        else:
            if at_file_scope(): stmt += ch
        i += 1
    return out

def target_of(rel):
    parts = rel.split('/')
    if parts[0] == 'tests' and len(parts) == 3 and parts[1] not in ('common', 'data', 'fuzz'):
        return 'tests/' + parts[1]
    if parts[0] == 'tools' and len(parts) == 3:
        return 'tools/' + parts[1]
    if parts[0] in ('tests', 'bench', 'build', 'resources', 'scripts', 'cmake', 'deps', 'docs'):
        return None
    if 'ui' in parts[:-1]:
        k = parts.index('ui'); return '/'.join(parts[:k+1])
    return parts[0]

def main():
    by_target = collections.defaultdict(lambda: collections.defaultdict(list))
    tracked = subprocess.run(['git', '-C', root, 'ls-files', '*.cpp'], check=True, capture_output=True,
                             text=True).stdout.split()
    for rel in tracked:
        if re.search(r'_(plain|sse\d*|avx\d*)\.cpp$', rel): continue
        target = target_of(rel)
        if not target or not os.path.exists(os.path.join(root, rel)): continue
        for name in names_in(os.path.join(root, rel)):
            by_target[target][name].append(rel)
    found = 0
    for t in sorted(by_target):
        for name, files in sorted(by_target[t].items()):
            if len(files) > 1:
                found += 1
                print(f'{t}: {name}: ' + ' '.join(sorted(files)))
    if found:
        print('Give each a name that says what it is in its file, or move one shared helper into a header.')
    return found

if __name__ == '__main__':
    sys.exit(1 if main() else 0)
