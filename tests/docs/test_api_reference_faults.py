#!/usr/bin/env python3
"""The reference check on doctored copies of the tree: each fault it exists
to catch makes it fail and name the fault; a fresh reference of changed
headers passes.

    test_api_reference_faults.py TOP CC
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = CC = None


class Tree:
    """A scratch copy of include/, abi/ and docs/ to change."""

    def __init__(self, work):
        self.root = work
        for part in ("include", "abi", "docs"):
            shutil.copytree(os.path.join(TOP, part), os.path.join(work, part))

    def path(self, rel):
        return os.path.join(self.root, rel)

    def edit(self, rel, change):
        with open(self.path(rel), encoding="utf-8") as f:
            text = f.read()
        changed = change(text)
        assert changed != text, "the edit changed nothing in %s" % rel
        with open(self.path(rel), "w", encoding="utf-8") as f:
            f.write(changed)

    def regenerate(self):
        subprocess.run([sys.executable, self.path("docs/make_api_reference.py")], check=True,
                       stdout=subprocess.DEVNULL)

    def check(self):
        run = subprocess.run([sys.executable, os.path.join(TOP, "tests/docs/check_api_reference.py"),
                              "--source", self.root, "--cc", CC],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return run.returncode, run.stdout


def add_before_end(declaration):
    return lambda text: text.replace("KTRBAS_EXTERN_C_END", declaration + "\n\nKTRBAS_EXTERN_C_END", 1)


def drop_index_row(name):
    return lambda text: re.sub(r"^\| \[`%s`\].*\n" % re.escape(name), "", text, flags=re.M)


class ReferenceCheckTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="apiref-")
        self.tree = Tree(self.work)

    def tearDown(self):
        shutil.rmtree(self.work)

    def assertFails(self, *expected):
        code, output = self.tree.check()
        self.assertEqual(code, 1, output)
        for line in expected:
            self.assertIn(line, output)

    def test_current_tree_passes(self):
        code, output = self.tree.check()
        self.assertEqual(code, 0, output)

    def test_faults(self):
        # (what changed, edits, lines the check must print)
        cases = [
            ("a header gains a function the reference lacks",
             [("include/ktrbas/device/apm.h", add_before_end("KTRBAS_API s32 APMProbeAdded(u32 value);"))],
             ["not in the reference: APMProbeAdded", "stale: device.md differs"]),
            ("a function without a comment, among others, is new too",
             [("include/ktrbas/tree.h", add_before_end("KTRBAS_API void TreeProbeA(void);\n"
                                                       "KTRBAS_API u32* TreeProbeB(u8 x,\n    u16 y);"))],
             ["not in the reference: TreeProbeA", "not in the reference: TreeProbeB"]),
            ("the index loses a function",
             [("docs/api/README.md", drop_index_row("APMCommand"))],
             ["not in the reference: APMCommand", "stale: README.md differs"]),
            ("the index loses an exported variable",
             [("docs/api/README.md", drop_index_row("modAttachStateG"))],
             ["not in the reference: modAttachStateG"]),
            ("a page loses a declaration's anchor",
             [("docs/api/digest.md", lambda t: t.replace('<a id="rfc1321load"></a>\n', ""))],
             ["RFC1321Load: the index points at digest.md#rfc1321load, which is not there"]),
            ("a page is removed",
             [("docs/api/tree.md", lambda t: "")],
             ["stale: tree.md differs", "RedBlackTreeAttach: the index points at tree.md"]),
            ("the generator cannot read a header",
             [("include/ktrbas/tree.h", add_before_end("KTRBAS_API s32 Broken(u32 value"))],
             ["the generator failed: make_api_reference: ktrbas/tree.h:"]),
            ("an exported declaration without the export mark",
             [("include/ktrbas/tree.h", add_before_end("s32 Unmarked(void);"))],
             ["the generator failed", "declaration without KTRBAS_API: s32 Unmarked(void)"]),
        ]
        for what, edits, expected in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                for rel, change in edits:
                    self.tree.edit(rel, change)
                self.assertFails(*expected)

    def test_regenerated_reference_of_changed_headers_passes(self):
        self.tree.edit("include/ktrbas/device/apm.h",
                       add_before_end("/* A probe. */\nKTRBAS_API s32 APMProbeAdded(u32 value);"))
        self.tree.regenerate()
        code, output = self.tree.check()
        self.assertEqual(code, 0, output)
        with open(self.tree.path("docs/api/device.md"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn('<a id="apmprobeadded"></a>\n\nA probe.\n\n```c\nKTRBAS_API s32 APMProbeAdded(u32 value);\n```',
                      page)

    def test_removed_page_is_deleted_on_regeneration(self):
        # A page the headers no longer give must not linger in docs/api.
        with open(self.tree.path("docs/api/old.md"), "w") as f:
            f.write("old\n")
        self.assertFails("stale: old.md is no longer generated")
        self.tree.regenerate()
        self.assertFalse(os.path.exists(self.tree.path("docs/api/old.md")))


if __name__ == "__main__":
    TOP, CC = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
