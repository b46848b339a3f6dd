#!/usr/bin/env python3
"""Writes the API reference (docs/api/*.md) from the public headers.

    make_api_reference.py [--include DIR] [--output DIR]

The headers are the source: each family header (include/ktrbas/<family>.h)
becomes one page, its concept headers (the ones it includes) sections of that
page. Inside a header, a comment at the outer level describes the declarations
that follow it up to the next blank line or the next such comment; the page
shows that text, then those declarations as they stand in the header.
Declarations without a comment are shown all the same, so every exported
function and variable is listed with its declaration and family. An index
(README.md) lists every name alphabetically with its kind and header.

Only the standard library is used. The output depends on nothing but the
headers (no dates, no paths of this machine), so running it twice gives the
same files and a test can tell a stale reference from a current one. A header
this script cannot read (an exported declaration it cannot name, an unclosed
comment or brace) is an error: it exits non-zero and writes nothing.
"""

import argparse
import os
import re
import sys
import tempfile

API_MARK = "KTRBAS_API"
IDENT = r"[A-Za-z_][A-Za-z0-9_]*"


class HeaderError(Exception):
    pass


class Entry:
    """One declared name: kind is function, variable, type or macro."""

    def __init__(self, name, kind, header, described):
        self.name = name
        self.kind = kind
        self.header = header
        self.described = described


class Group:
    def __init__(self):
        self.comment = []  # lines of text, markers removed
        self.code = []  # lines as in the header
        self.entries = []


class Header:
    def __init__(self, rel):
        self.rel = rel  # "ktrbas/device/apm.h"
        self.title = ""  # the first sentence of the file's first comment
        self.intro = []  # that comment's lines
        self.groups = []
        self.includes = []  # "ktrbas/..." headers it includes


def comment_lines(raw):
    """The text of a block comment, one item per line, without its markers."""
    body = raw.strip()
    assert body.startswith("/*") and body.endswith("*/")
    body = body[2:-2]
    lines = []
    for line in body.split("\n"):
        stripped = line.strip()
        if stripped.startswith("* ") or stripped == "*":
            # Keep the indentation after the star: it marks list continuations.
            line = line[line.index("*") + 1:]
            line = line[1:] if line.startswith(" ") else line
        else:
            line = line.strip()
        lines.append(line.rstrip())
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def first_sentence(lines):
    words = []
    for line in lines:
        if not line.strip():
            break
        words.append(line.strip())
    text = " ".join(words)
    m = re.match(r"(.+?[.:])(\s|$)", text)
    return (m.group(1) if m else text).rstrip(".:")


def strip_comments_and_strings(text):
    """Code with comments and string literals blanked out (lengths kept)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                raise HeaderError("unclosed comment")
            out.append(re.sub(r"[^\n]", " ", text[i:end + 2]))
            i = end + 2
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text[i] in "\"'":
            quote = text[i]
            j = i + 1
            while j < n and text[j] != quote:
                j += 2 if text[j] == "\\" else 1
            if j >= n:
                raise HeaderError("unclosed literal")
            out.append(quote + " " * (j - i - 1) + quote)
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def drop_nested(text, open_char, close_char):
    """Text with everything inside open/close pairs removed (pairs kept)."""
    out = []
    depth = 0
    for ch in text:
        if ch == open_char:
            if depth == 0:
                out.append(ch)
            depth += 1
        elif ch == close_char:
            depth -= 1
            if depth < 0:
                raise HeaderError("unbalanced '%s'" % close_char)
            if depth == 0:
                out.append(ch)
        elif depth == 0:
            out.append(ch)
    if depth != 0:
        raise HeaderError("unbalanced '%s'" % open_char)
    return "".join(out)


def drop_attributes(text):
    # __attribute__((...)) and the export mark say nothing about the name.
    while True:
        m = re.search(r"__attribute__\s*\(", text)
        if not m:
            break
        depth = 0
        j = m.end() - 1
        while j < len(text):
            if text[j] == "(":
                depth += 1
            elif text[j] == ")":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        if depth != 0:
            raise HeaderError("unbalanced __attribute__")
        text = text[:m.start()] + " " + text[j + 1:]
    return text


def name_statement(statement):
    """(name, kind) of one declaration statement without its ';'."""
    text = " ".join(drop_attributes(statement).split())
    if not text:
        return []
    exported = re.search(r"\b%s\b" % API_MARK, text) is not None
    text = re.sub(r"\b%s\b" % API_MARK, " ", text)
    text = " ".join(text.split())
    if text.startswith("typedef "):
        m = re.search(r"\(\s*\*\s*(%s)\s*\)\s*\(" % IDENT, text)
        if m:
            return [(m.group(1), "type")]
        flat = drop_nested(text, "{", "}")
        flat = re.sub(r"\[[^\]]*\]", "", flat)
        m = re.search(r"(%s)\s*$" % IDENT, flat)
        if not m:
            raise HeaderError("cannot name typedef: %s" % statement.strip())
        return [(m.group(1), "type")]
    m = re.match(r"(struct|union|enum)\s+(%s)\s*\{" % IDENT, text)
    if m and text.rstrip().endswith("}"):
        return [(m.group(2), "type")]
    if re.match(r"(struct|union|enum)\s+%s\s*$" % IDENT, text):
        return []  # a forward declaration
    if not exported:
        raise HeaderError("declaration without %s: %s" % (API_MARK, statement.strip()))
    flat = drop_nested(text, "{", "}")
    # A function: the first name followed by a parameter list.
    m = re.search(r"(%s)\s*\(" % IDENT, flat)
    if m:
        return [(m.group(1), "function")]
    flat = flat.split("=")[0]
    flat = re.sub(r"\[[^\]]*\]", "", flat)
    m = re.search(r"(%s)\s*$" % IDENT, flat.strip())
    if not m:
        raise HeaderError("cannot name declaration: %s" % statement.strip())
    return [(m.group(1), "variable")]


def name_code(code_lines):
    """The names a group's code declares, in order."""
    text = strip_comments_and_strings("\n".join(code_lines))
    names = []
    statement = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.lstrip().startswith("#"):
            directive = line.strip()
            while directive.endswith("\\") and i + 1 < len(lines):
                i += 1
                directive = directive[:-1] + " " + lines[i].strip()
            m = re.match(r"#\s*define\s+(%s)" % IDENT, directive)
            if m:
                names.append((m.group(1), "macro"))
            i += 1
            continue
        statement.append(line)
        i += 1
    flat = "\n".join(statement)
    depth = 0
    start = 0
    for pos, ch in enumerate(flat):
        if ch in "({[":
            depth += 1
        elif ch in ")}]":
            depth -= 1
            if depth < 0:
                raise HeaderError("unbalanced brackets")
        elif ch == ";" and depth == 0:
            names.extend(name_statement(flat[start:pos]))
            start = pos + 1
    if depth != 0:
        raise HeaderError("unbalanced brackets")
    if flat[start:].strip():
        raise HeaderError("declaration without ';': %s" % flat[start:].strip())
    return names


SKIPPED = re.compile(r"^\s*(KTRBAS_EXTERN_C_BEGIN|KTRBAS_EXTERN_C_END)\s*$")


def read_header(path, rel):
    with open(path, encoding="utf-8") as f:
        source = f.read()
    header = Header(rel)
    guard = "KTRBAS_" + re.sub(r"[^A-Za-z0-9]", "_", rel[len("ktrbas/"):]).upper()
    lines = source.split("\n")
    groups = []
    current = Group()

    def close():
        nonlocal current
        if current.comment or current.code:
            groups.append(current)
        current = Group()

    depth = 0
    i = 0
    first_comment = True
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if depth == 0 and stripped.startswith("/*"):
            raw = [line]
            while "*/" not in raw[-1]:
                i += 1
                if i >= len(lines):
                    raise HeaderError("unclosed comment")
                raw.append(lines[i])
            joined = "\n".join(raw)
            if joined.strip().endswith("*/"):
                text = comment_lines(joined)
                if first_comment and not groups and not current.code and not current.comment:
                    header.intro = text
                    header.title = first_sentence(text)
                    first_comment = False
                else:
                    if current.code:
                        close()
                    current.comment.extend(text)
                i += 1
                continue
            # A comment with code after it on its last line: code.
            current.code.extend(raw)
            code = strip_comments_and_strings(joined)
            depth += code.count("{") - code.count("}")
            first_comment = False
            i += 1
            continue
        first_comment = False if stripped else first_comment
        if depth == 0 and not stripped:
            close()
            i += 1
            continue
        m = re.match(r'#\s*include\s*<(ktrbas/[^>]+)>', stripped)
        if m:
            header.includes.append(m.group(1))
            i += 1
            continue
        if (re.match(r"#\s*include\b", stripped) or SKIPPED.match(line)
                or re.match(r"#\s*(ifndef|define)\s+%s\b" % guard, stripped)
                or (re.match(r"#\s*endif\s*/\*\s*%s\s*\*/" % guard, stripped))):
            i += 1
            continue
        current.code.append(line)
        code = strip_comments_and_strings(line)
        depth += code.count("{") - code.count("}")
        if depth < 0:
            raise HeaderError("unbalanced braces")
        i += 1
    if depth != 0:
        raise HeaderError("unclosed brace")
    close()
    for group in groups:
        while group.code and not group.code[-1].strip():
            group.code.pop()
        if group.code:
            group.entries = [Entry(name, kind, rel, bool(group.comment)) for name, kind in name_code(group.code)]
    header.groups = groups
    return header


# --- Markdown ---------------------------------------------------------------

def anchor(name):
    return name.lower()


def header_anchor(rel):
    return re.sub(r"[^a-z0-9]+", "-", rel.lower()).strip("-")


def inline(text, known):
    """Comment text as Markdown: declared names as code, the rest escaped."""
    out = []
    for part in re.split(r"(%s)" % IDENT, text):
        if not part:
            continue
        if re.fullmatch(IDENT, part):
            if part in known:
                out.append("`%s`" % part)
            else:
                out.append(part.replace("_", r"\_"))
        else:
            out.append(re.sub(r"([\\`*\[\]<>&|])", r"\\\1", part))
    return "".join(out)


def render_comment(lines, known):
    """Paragraphs and "- " lists, the way the header comments write them."""
    blocks = []
    para = []
    items = []

    def flush_para():
        if para:
            blocks.append(inline(" ".join(para), known))
            para.clear()

    def flush_items():
        if items:
            blocks.append("\n".join("- " + inline(" ".join(item), known) for item in items))
            items.clear()

    for line in lines:
        stripped = line.strip()
        if not stripped:
            flush_para()
            flush_items()
        elif stripped.startswith("- "):
            flush_para()
            items.append([stripped[2:]])
        elif items and line.startswith(" "):
            items[-1].append(stripped)
        else:
            flush_items()
            para.append(stripped)
    flush_para()
    flush_items()
    return "\n\n".join(blocks)


def family_of(headers):
    """{family header: [concept headers]} from the family headers' includes."""
    umbrella = "ktrbas/ktrbas.h"
    families = {}
    if umbrella in headers:
        order = [h for h in headers[umbrella].includes if h in headers]
    else:
        order = []
    for rel in sorted(headers):
        if rel.count("/") == 1 and rel != umbrella and rel not in order:
            order.append(rel)
    claimed = set(order) | {umbrella}
    for rel in order:
        parts = [h for h in headers[rel].includes if h in headers and h not in claimed]
        claimed.update(parts)
        families[rel] = parts
    stray = sorted(set(headers) - claimed)
    if stray:
        raise HeaderError("headers no family header includes: %s" % ", ".join(stray))
    return order, families


def page_name(family_rel):
    return os.path.splitext(os.path.basename(family_rel))[0] + ".md"


def render_header(header, known, level, anchored):
    out = ["%s `%s`" % ("#" * level, header.rel), ""]
    out.append('<a id="%s"></a>' % header_anchor(header.rel))
    out.append("")
    if header.intro:
        out.append(render_comment(header.intro, known))
        out.append("")
    for group in header.groups:
        for entry in group.entries:
            # A macro defined on two branches of a conditional keeps one anchor.
            if anchor(entry.name) not in anchored:
                anchored.add(anchor(entry.name))
                out.append('<a id="%s"></a>' % anchor(entry.name))
        if group.entries:
            out.append("")
        if group.comment:
            out.append(render_comment(group.comment, known))
            out.append("")
        if group.code:
            out.append("```c")
            out.extend(l.rstrip() for l in group.code)
            out.append("```")
            out.append("")
    return out


NOTICE = ("<!-- Written by docs/make_api_reference.py from include/ktrbas/ "
          "(./run docs); do not edit by hand. -->")


def render(headers):
    order, families = family_of(headers)
    entries = []
    for h in headers.values():
        for g in h.groups:
            entries.extend(g.entries)
    seen = {}
    for e in entries:
        if e.name in seen and e.kind != "macro":
            raise HeaderError("%s declared in %s and %s" % (e.name, seen[e.name].header, e.header))
        seen.setdefault(e.name, e)
    known = set(seen)
    page_of = {}
    pages = {}
    for fam in order:
        page = page_name(fam)
        members = [fam] + families[fam]
        for rel in members:
            page_of[rel] = page
        h = headers[fam]
        anchored = set()
        out = [NOTICE, "", "# %s" % h.title if h.title else "# %s" % fam, ""]
        out.append("Family header: `#include <%s>`%s" % (
            fam, ", which includes the headers below." if families[fam] else "."))
        out.append("")
        if families[fam]:
            for rel in families[fam]:
                title = inline(headers[rel].title, known) if headers[rel].title else ""
                out.append("- [`%s`](#%s)%s" % (rel, header_anchor(rel), " — " + title if title else ""))
            out.append("")
            if any(g.code for g in h.groups):
                out.extend(render_header(h, known, 2, anchored))
            for rel in families[fam]:
                out.extend(render_header(headers[rel], known, 2, anchored))
        else:
            body = render_header(h, known, 2, anchored)
            out.extend(body[2:])  # the page title names the header already
        while out and out[-1] == "":
            out.pop()
        pages[page] = "\n".join(out) + "\n"

    index = [NOTICE, "", "# libktrbas API reference", ""]
    index.append("Generated from the public headers in `include/ktrbas/` by "
                 "`docs/make_api_reference.py`; `./run docs` writes it again. "
                 "`#include <ktrbas/ktrbas.h>` brings in every family below; a family "
                 "header or a single concept header may be included on its own.")
    index.append("")
    index.append("Each page shows a header's declarations as they stand in it, under the "
                 "comment that describes them. Status values (`KTR_SUCCESS` and the others) "
                 "and the fixed-width types are in [types](types.md).")
    index.append("")
    index.append("| Family | Header | Functions | Variables |")
    index.append("|---|---|---|---|")
    for fam in order:
        members = [fam] + families[fam]
        fam_entries = [e for e in entries if e.header in members]
        title = inline(headers[fam].title, known)
        index.append("| [%s](%s) | `%s` | %d | %d |" % (
            title, page_name(fam), fam,
            sum(e.kind == "function" for e in fam_entries),
            sum(e.kind == "variable" for e in fam_entries)))
    index.append("")
    index.append("## All names")
    index.append("")
    index.append("Functions and variables are exported from `libktrbas.so.9`; types and "
                 "macros are the headers' own. \"Not described\" marks a declaration "
                 "that its header shows without a comment of its own.")
    index.append("")
    index.append("| Name | Kind | Header | Note |")
    index.append("|---|---|---|---|")
    for e in sorted(seen.values(), key=lambda e: (e.name.lower().lstrip("_"), e.name)):
        index.append("| [`%s`](%s#%s) | %s | `%s` | %s |" % (
            e.name, page_of[e.header], anchor(e.name), e.kind, e.header,
            "" if e.described else "not described"))
    pages["README.md"] = "\n".join(index) + "\n"
    return pages


def read_headers(include_dir):
    headers = {}
    root = os.path.join(include_dir, "ktrbas")
    if not os.path.isdir(root):
        raise HeaderError("no ktrbas/ under %s" % include_dir)
    for dirpath, _, files in os.walk(root):
        for name in files:
            if not name.endswith(".h"):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, include_dir).replace(os.sep, "/")
            try:
                headers[rel] = read_header(path, rel)
            except HeaderError as e:
                raise HeaderError("%s: %s" % (rel, e))
    if not headers:
        raise HeaderError("no headers under %s" % root)
    return headers


def write_pages(pages, output):
    """Replaces the .md files of output with pages, all or nothing."""
    parent = os.path.dirname(os.path.abspath(output))
    os.makedirs(parent, exist_ok=True)
    staging = tempfile.mkdtemp(prefix=".api-", dir=parent)
    try:
        for name, text in pages.items():
            with open(os.path.join(staging, name), "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
        os.makedirs(output, exist_ok=True)
        for name in os.listdir(output):
            if name.endswith(".md") and name not in pages:
                os.remove(os.path.join(output, name))
        for name in pages:
            os.replace(os.path.join(staging, name), os.path.join(output, name))
    finally:
        for name in os.listdir(staging):
            os.remove(os.path.join(staging, name))
        os.rmdir(staging)


def main(argv):
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Write the API reference from the public headers.")
    parser.add_argument("--include", default=os.path.join(top, "include"), help="the include directory")
    parser.add_argument("--output", default=os.path.join(top, "docs", "api"), help="where the pages go")
    args = parser.parse_args(argv)
    try:
        pages = render(read_headers(args.include))
    except HeaderError as e:
        print("make_api_reference: %s" % e, file=sys.stderr)
        return 1
    write_pages(pages, args.output)
    print("make_api_reference: %d pages in %s" % (len(pages), args.output))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
