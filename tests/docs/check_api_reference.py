#!/usr/bin/env python3
"""Checks the committed API reference against the public headers.

    check_api_reference.py --source TOP --cc CC [--include DIR] [--reference DIR] [--abi DIR]

1. The generator runs on the headers and succeeds.
2. Its output is what is committed (docs/api is up to date).
3. Every function the headers declare, as the C compiler itself lists them
   (gcc -aux-info on a unit that includes every public header), has an entry
   in the reference index that leads to its declaration.
4. Every exported name kept in abi/*.list has such an entry too.

Checks 3 and 4 read the names from the compiler and the export lists, not from
the generator, so a header form the generator misreads shows up here. Exits 1
with one line per fault.
"""

import argparse
import filecmp
import glob
import os
import re
import subprocess
import sys
import tempfile

ROW = re.compile(r"^\| \[`([^`]+)`\]\(([a-z0-9_]+\.md)#([^)]+)\) \| (function|variable|type|macro) \|")
AUX = re.compile(r"^/\* (.+?):(\d+):[A-Z]+ \*/ .*?\b([A-Za-z_][A-Za-z0-9_]*) \(")


def declared_functions(cc, include_dir, work):
    headers = sorted(glob.glob(os.path.join(include_dir, "ktrbas", "**", "*.h"), recursive=True))
    unit = os.path.join(work, "all_headers.c")
    with open(unit, "w") as f:
        for h in headers:
            f.write("#include <%s>\n" % os.path.relpath(h, include_dir).replace(os.sep, "/"))
    aux = os.path.join(work, "aux.txt")
    run = subprocess.run([cc, "-m32", "-std=c99", "-I", include_dir, "-aux-info", aux, "-c", unit,
                          "-o", os.path.join(work, "all_headers.o")],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        return None, run.stdout.strip().splitlines()[:1]
    root = os.path.realpath(os.path.join(include_dir, "ktrbas")) + os.sep
    names = set()
    with open(aux) as f:
        for line in f:
            m = AUX.match(line)
            if m and os.path.realpath(m.group(1)).startswith(root):
                names.add(m.group(3))
    return names, None


def exported_names(abi_dir):
    names = set()
    for path in glob.glob(os.path.join(abi_dir, "*.list")):
        with open(path) as f:
            for line in f:
                line = line.split("#")[0].strip()
                if line:
                    names.add(line)
    return names


def reference_entries(reference):
    """{name: (kind, page, anchor)} from the index, and the anchors and code of each page."""
    entries = {}
    index = os.path.join(reference, "README.md")
    if not os.path.exists(index):
        return entries, {}
    with open(index, encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line)
            if m:
                entries[m.group(1)] = (m.group(4), m.group(2), m.group(3))
    pages = {}
    for path in glob.glob(os.path.join(reference, "*.md")):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        anchors = set(re.findall(r'<a id="([^"]+)"></a>', text))
        code = "\n".join(re.findall(r"```c\n(.*?)```", text, re.S))
        pages[os.path.basename(path)] = (anchors, code)
    return entries, pages


def check_entry(name, kinds, entries, pages):
    if name not in entries:
        return "not in the reference: %s" % name
    kind, page, anchor = entries[name]
    if kind not in kinds:
        return "%s is listed as a %s" % (name, kind)
    if page not in pages or anchor not in pages[page][0]:
        return "%s: the index points at %s#%s, which is not there" % (name, page, anchor)
    if not re.search(r"\b%s\b" % re.escape(name), pages[page][1]):
        return "%s: no declaration on %s" % (name, page)
    return None


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--cc", required=True)
    parser.add_argument("--include")
    parser.add_argument("--reference")
    parser.add_argument("--abi")
    args = parser.parse_args(argv)
    include_dir = args.include or os.path.join(args.source, "include")
    reference = args.reference or os.path.join(args.source, "docs", "api")
    abi_dir = args.abi or os.path.join(args.source, "abi")
    faults = []
    with tempfile.TemporaryDirectory() as work:
        fresh = os.path.join(work, "api")
        run = subprocess.run([sys.executable, os.path.join(args.source, "docs", "make_api_reference.py"),
                              "--include", include_dir, "--output", fresh],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            faults.append("the generator failed: %s" % run.stdout.strip())
        else:
            made = sorted(os.path.basename(p) for p in glob.glob(os.path.join(fresh, "*.md")))
            committed = sorted(os.path.basename(p) for p in glob.glob(os.path.join(reference, "*.md")))
            for name in sorted(set(made) | set(committed)):
                if name not in committed:
                    faults.append("stale: %s is missing from %s" % (name, reference))
                elif name not in made:
                    faults.append("stale: %s is no longer generated" % name)
                elif not filecmp.cmp(os.path.join(fresh, name), os.path.join(reference, name), shallow=False):
                    faults.append("stale: %s differs from what the headers give" % name)
        functions, error = declared_functions(args.cc, include_dir, work)
    if error is not None:
        faults.append("the headers do not compile: %s" % " ".join(error))
        functions = set()
    elif not functions:
        faults.append("the compiler listed no function of the headers")
    entries, pages = reference_entries(reference)
    for name in sorted(functions):
        fault = check_entry(name, {"function"}, entries, pages)
        if fault:
            faults.append(fault)
    for name in sorted(exported_names(abi_dir) - functions):
        fault = check_entry(name, {"function", "variable"}, entries, pages)
        if fault:
            faults.append(fault)
    if faults:
        for fault in faults:
            print("check_api_reference: %s" % fault)
        if any(f.startswith("stale") for f in faults):
            print("check_api_reference: run ./run docs and commit docs/api")
        return 1
    print("check_api_reference: %d functions and %d exported names in the reference, which is up to date"
          % (len(functions), len(exported_names(abi_dir))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
