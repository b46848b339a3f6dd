#!/usr/bin/env python3
"""Compiles and links the README's C example against the built library.

    check_readme_example.py README CC INCLUDE_DIR LIBRARY [FLAG...]

The example is the README's fenced ```c block that defines main(). It is built
as a service would build it (C99, warnings as errors, -m32) with the public
headers and linked against LIBRARY, the built libktrbas.so.9; the link fails
on any name the library does not export. The program is not run: its calls
reach the machine's firmware, which the suite only drives through the
simulated server. FLAG... are extra compiler and linker flags (the sanitizers,
when the library was built with them).
"""

import os
import re
import subprocess
import sys
import tempfile


def main(argv):
    readme, cc, include_dir, library = argv[:4]
    extra = argv[4:]
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    blocks = [b for b in re.findall(r"^```c\n(.*?)^```", text, re.S | re.M) if re.search(r"\bint main\(", b)]
    if len(blocks) != 1:
        print("check_readme_example: expected one C example with main() in %s, found %d" % (readme, len(blocks)))
        return 1
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "service.c")
        with open(source, "w", encoding="utf-8") as f:
            f.write(blocks[0])
        program = os.path.join(work, "service")
        command = [cc, "-m32", "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", *extra,
                   "-I", include_dir, source, "-o", program, library, "-Wl,--no-undefined"]
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print("check_readme_example: the README example does not build:\n%s" % run.stdout)
            return 1
        # The program must need the library by its SONAME, as an installed one would.
        dynamic = subprocess.run(["readelf", "-d", program], stdout=subprocess.PIPE, text=True, check=True).stdout
        if "[libktrbas.so.9]" not in dynamic:
            print("check_readme_example: the example does not need libktrbas.so.9:\n%s" % dynamic)
            return 1
    print("check_readme_example: the README example compiles and links against %s" % library)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
